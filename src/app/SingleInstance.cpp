#include "app/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <poll.h>

namespace pixoranda {

namespace {

constexpr qsizetype socketPathLimit = 107; // sun_path without its terminating zero
constexpr int answerTimeoutMs = 3000;
constexpr int retryMs = 100;
constexpr qsizetype largestRequest = 1 << 20;

QByteArray encodeRequest(const QStringList& files)
{
    return QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> decodeRequest(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isArray())
        return std::nullopt;
    QStringList files;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        files << value.toString();
    }
    return files;
}

}

QString SingleInstance::socketPath(const QString& dataFolder) { return dataFolder + QStringLiteral("/instance.socket"); }

QString SingleInstance::lockPath(const QString& dataFolder) { return dataFolder + QStringLiteral("/instance.lock"); }

std::optional<QString> SingleInstance::socketPathError(const QString& path)
{
    const qsizetype length = path.toUtf8().size();
    if (length <= socketPathLimit)
        return std::nullopt;
    return QStringLiteral("The socket path %1 is %2 bytes long; local sockets allow at most %3. "
                          "Set XDG_DATA_HOME to a shorter folder.")
        .arg(path)
        .arg(length)
        .arg(socketPathLimit);
}

SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_dataFolder(std::move(dataFolder))
{
}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Role SingleInstance::claim(const QStringList& files) { return claimRole(files, false); }

SingleInstance::Role SingleInstance::claimQuietly() { return claimRole({}, true); }

SingleInstance::Role SingleInstance::claimRole(const QStringList& files, bool quietly)
{
    m_dataFolderProblem = Paths::makeWritableFolder(m_dataFolder);
    if (!m_dataFolderProblem) {
        m_lockFolder = m_dataFolder;
        if (const std::optional<Role> role = claimIn(files, quietly))
            return *role;
    }
    logLine("[Pixoranda] ", QStringLiteral("Cannot write to the data folder %1: %2.").arg(m_dataFolder, *m_dataFolderProblem));
    // Every start of this user that finds the data folder so takes the same way, so the rule
    // still holds among them.
    const std::expected<QString, QString> runtime = Paths::runtimeFolder();
    if (runtime) {
        m_lockFolder = *runtime;
        if (const std::optional<Role> role = claimIn(files, quietly))
            return *role;
    }
    m_lockFolder.clear();
    logLine("[Pixoranda] ", QStringLiteral("No folder can hold the lock that keeps Pixoranda to one running copy (%1): "
                                        "this copy runs without it.")
                             .arg(runtime ? QStringLiteral("the runtime folder cannot be written either") : runtime.error()));
    return Role::primary;
}

std::optional<SingleInstance::Role> SingleInstance::claimIn(const QStringList& files, bool quietly)
{
    // A copy that holds the lock and answers nobody is starting (it listens right after taking
    // the lock), quitting (it stops listening first and lets go of the lock only once it has
    // finished), or gone without its lock being freed. This start waits for the lock meanwhile,
    // so that it takes the place of a quitting copy only when that one is done.
    QElapsedTimer elapsed;
    elapsed.start();
    for (int attempt = 0;; ++attempt) {
        switch (takeLock()) {
        case Lock::taken:
            m_error.clear();
            return Role::primary;
        case Lock::cannotWrite:
            return std::nullopt;
        case Lock::held:
            break;
        }
        switch (forward(files, quietly)) {
        case Delivery::answered:
            return Role::forwarded;
        case Delivery::failed:
            return Role::failed;
        case Delivery::unreachable:
            break;
        }
        // A copy that is starting listens a moment after it takes the lock; one still silent at the
        // second try is closing (or gone, which the takeover below finds).
        if (attempt == 1)
            logLine("[Pixoranda] ", QStringLiteral("Waiting for the running copy of Pixoranda to close (it holds %1 and no longer "
                                                "answers); Ctrl+C stops the wait.")
                                     .arg(lockPath(m_lockFolder)));
        // The owner of a lock that names a live process may be gone all the same (a reused process
        // id of the same name, another host, a shared home): once nothing has answered for a while
        // the lock is freed, which its system lock prevents while its owner still runs.
        if (elapsed.elapsed() > answerTimeoutMs && QLockFile(lockPath(m_lockFolder)).removeStaleLockFile())
            logLine("[Pixoranda] ", QStringLiteral("Took over the lock %1: nothing answered on its socket.").arg(lockPath(m_lockFolder)));
        if (elapsed.elapsed() > quitWaitMs) {
            m_error = QStringLiteral("The running copy of Pixoranda is still closing. Start Pixoranda again once it has closed.");
            return Role::stillClosing;
        }
        if (stopArrives(retryMs))
            return Role::stopped;
    }
}

bool SingleInstance::stopArrives(int timeoutMs) const
{
    // A negative descriptor is ignored: the poll only waits.
    pollfd stop { m_stopDescriptor, POLLIN, 0 };
    int ready = ::poll(&stop, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) // the signal itself woke the poll; its byte is there by now
        ready = ::poll(&stop, 1, 0);
    return ready > 0 && (stop.revents & POLLIN);
}

SingleInstance::Lock SingleInstance::takeLock()
{
    m_lock = std::make_unique<QLockFile>(lockPath(m_lockFolder));
    // A lock is stale only when its process is gone, however long the running copy has run.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // The running copy still works without the socket; later starts then cannot reach it.
        if (!listen())
            logLine("[Pixoranda] ", m_error);
        return Lock::taken;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError)
        return Lock::held;
    // The lock file could not be made or written: the folder is read-only or full, which is
    // nothing another copy did.
    const QString reason = Paths::writeProblem(m_lockFolder).value_or(QStringLiteral("the lock file cannot be written"));
    if (m_lockFolder == m_dataFolder)
        m_dataFolderProblem = reason;
    else
        logLine("[Pixoranda] ", QStringLiteral("Cannot hold the lock %1: %2.").arg(lockPath(m_lockFolder), reason));
    return Lock::cannotWrite;
}

bool SingleInstance::listen()
{
    const QString path = socketPath(m_lockFolder);
    if (const auto error = socketPathError(path)) {
        m_error = *error;
        return false;
    }
    // We hold the lock: a socket file left here belongs to a copy that is gone.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(path, m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::receive);
    return true;
}

void SingleInstance::receive()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > largestRequest)
                    socket->abort();
                return;
            }
            const auto files = decodeRequest(socket->readLine(largestRequest));
            // The answer leaves before the files are opened: opening may take long, and the other
            // start waits only so long for it.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (files)
                QMetaObject::invokeMethod(this, [this, files = *files] {
                    if (onRequest)
                        onRequest(files);
                }, Qt::QueuedConnection);
        });
    }
}

SingleInstance::Delivery SingleInstance::forward(const QStringList& files, bool quietly)
{
    const QString path = socketPath(m_lockFolder);
    if (const auto error = socketPathError(path)) {
        m_error = *error;
        return Delivery::failed;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(answerTimeoutMs))
        return Delivery::unreachable;
    // A background start asks for nothing: the running copy answering is enough.
    if (quietly)
        return Delivery::answered;
    socket.write(encodeRequest(files));
    if (!socket.waitForBytesWritten(answerTimeoutMs)) {
        m_error = QStringLiteral("Pixoranda is already running but did not take the request.");
        return Delivery::failed;
    }
    // The answer tells that the request was read; the running copy closes the connection then.
    while (!socket.canReadLine() && socket.waitForReadyRead(answerTimeoutMs)) { }
    if (!socket.canReadLine()) {
        m_error = QStringLiteral("Pixoranda is already running but did not answer the request.");
        return Delivery::failed;
    }
    return Delivery::answered;
}

void SingleInstance::stopListening()
{
    if (!m_server)
        return;
    m_server->close();
    m_server.reset();
}

void SingleInstance::release()
{
    stopListening();
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

}
