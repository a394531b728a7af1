#include "platform/GSettingsCommand.h"

#include <QDBusMessage>
#include <QDir>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace pixoranda {

namespace {

// Whether a dconf change of `prefix` with these relative names touches `path`: a name ending in "/"
// is a whole folder reset at once, an empty name is the prefix itself.
bool touches(const QString& prefix, const QStringList& changes, const QString& path)
{
    for (const QString& change : changes) {
        const QString changed = prefix + change;
        if (changed == path || (changed.endsWith(u'/') && path.startsWith(changed)))
            return true;
    }
    return false;
}

}

GSettingsCommand::GSettingsCommand(
    QDBusConnection bus, QString program, QString schema, QString key, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_program(std::move(program))
    , m_schema(std::move(schema))
    , m_key(std::move(key))
    , m_timeout(timeout)
{
}

GSettingsCommand::~GSettingsCommand()
{
    if (m_running) {
        m_running->disconnect(this);
        m_running->kill();
        m_running->waitForFinished(1000);
    }
}

void GSettingsCommand::start()
{
    if (!m_following) {
        m_following = true;
        if (qEnvironmentVariable("GSETTINGS_BACKEND") == QStringLiteral("keyfile"))
            followKeyfile();
        else // dconf, the desktop's store; from any sender, so that nothing waits to learn the writer's owner
            m_bus.connect(QString(), QStringLiteral("/ca/desrt/dconf/Writer/user"), QStringLiteral("ca.desrt.dconf.Writer"),
                QStringLiteral("Notify"), this, SLOT(dconfNotified(QDBusMessage)));
    }
    read();
}

void GSettingsCommand::followKeyfile()
{
    // GIO's keyfile store writes a new file and renames it over the old one: the folder shows that.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/glib-2.0/settings");
    QDir().mkpath(folder);
    auto* watcher = new QFileSystemWatcher({ folder }, this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &GSettingsCommand::read);
}

void GSettingsCommand::dconfNotified(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString path = QLatin1Char('/') + QString(m_schema).replace(u'.', u'/') + QLatin1Char('/') + m_key;
    if (touches(arguments[0].toString(), arguments[1].toStringList(), path))
        read();
}

void GSettingsCommand::read()
{
    if (m_running) {
        m_readAgain = true;
        return;
    }
    m_running = new QProcess(this);
    m_running->setStandardInputFile(QProcess::nullDevice());
    m_running->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_running, &QProcess::finished, this, &GSettingsCommand::finished);
    connect(m_running, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished();
    });
    // A command that hangs is ended; its end then reports nothing.
    QTimer::singleShot(m_timeout, m_running, [process = m_running] { process->kill(); });
    m_running->start(m_program, { QStringLiteral("get"), m_schema, m_key });
}

void GSettingsCommand::finished()
{
    QProcess* process = std::exchange(m_running, nullptr);
    if (!process)
        return;
    process->deleteLater();
    const bool answered = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 && process->error() != QProcess::FailedToStart;
    std::optional<QString> text;
    if (answered)
        text = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    if (std::exchange(m_readAgain, false))
        read();
    emit valueRead(text);
}

}
