#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QDBusMessage;
class QProcess;

namespace pixoranda {

// One GSettings key read by the desktop's own `gsettings` command in a short-lived process, and read
// again whenever the settings store announces a change to it. Loading GIO's settings into this
// process would keep three threads, a D-Bus connection of its own and the dconf client resident for
// the whole session, for one value.
//
// Changes: dconf's writer service announces every write on the session bus (ca.desrt.dconf.Writer
// Notify); GIO's keyfile store (GSETTINGS_BACKEND=keyfile) is a file replaced on every write, whose
// folder is watched.
class GSettingsCommand final : public QObject {
    Q_OBJECT
public:
    // The key's place in dconf is the schema's id as a path, as the desktop's schemas keep it.
    GSettingsCommand(QDBusConnection bus, QString program, QString schema, QString key, std::chrono::milliseconds timeout,
        QObject* parent = nullptr);
    ~GSettingsCommand() override;

    // Reads the key now and follows it from then on.
    void start();

signals:
    // Once for each read: what the command printed for the key, as GVariant text ("true", "false",
    // "'text'", …), or nothing when it could not start, failed or did not end in time.
    void valueRead(const std::optional<QString>& text);

private slots:
    void dconfNotified(const QDBusMessage& message);

private:
    void read();
    void followKeyfile();
    void finished();

    QDBusConnection m_bus;
    QString m_program;
    QString m_schema;
    QString m_key;
    std::chrono::milliseconds m_timeout;
    bool m_following = false;
    QProcess* m_running = nullptr;
    bool m_readAgain = false; // a change came while the command ran
};

}
