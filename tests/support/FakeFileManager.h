#pragma once
#include <QObject>
#include <QStringList>

namespace pixoranda::test {

// Stands in for the desktop's file manager on the test's session bus: register it at
// /org/freedesktop/FileManager1 under the name org.freedesktop.FileManager1.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

}
