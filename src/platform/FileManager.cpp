/*
 * Asks the file manager over D-Bus to select an item, and opens the parent folder if there is no
 * session bus or the call ends in an error.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace pixoranda {

namespace {

void openParentFolder(const QString& path)
{
    // cleanPath drops a trailing slash: "/a/b/" would otherwise yield "/a/b" as its own parent
    // instead of "/a".
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QDir::cleanPath(path)).absolutePath()));
}

}

void revealInFileManager(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParentFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(QDir::cleanPath(path)).toString() } << QString();
    // The watcher has no parent, so it deletes itself once a reply, an error or the 5000 ms
    // timeout has arrived.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        if (QDBusPendingReply<>(*watcher).isError())
            openParentFolder(path);
        watcher->deleteLater();
    });
}

}
