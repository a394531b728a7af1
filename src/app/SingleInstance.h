#pragma once
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace pixoranda {

// One running copy per user. The first start holds a lock file in the data folder and listens on
// a local socket beside it; a later start finds the lock taken, hands its files (absolute paths)
// to the running copy over the socket and ends. A start without files asks the running copy to
// show its settings window. Everything on the GUI thread.
//
// A data folder that cannot hold the lock (read-only, full) is not another copy running: the lock
// and its socket move to the user's private runtime folder then (RuntimeFolder), and where even
// that cannot be made, the copy runs without the rule rather than not at all.
//
// A running copy that is quitting stops listening first and lets go of the lock last, once it has
// finished what it had in hand: a start meanwhile waits for the lock and becomes the running copy
// only then. The wait can be stopped (SIGINT, SIGTERM) and is given up after quitWaitMs.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // stillClosing: the running copy held the lock without answering for the whole wait, as a copy
    // that is quitting does. stopped: the wait was stopped (stopWaitingOn). failed: error() says why.
    enum class Role { primary, forwarded, stillClosing, stopped, failed };

    // The socket and lock of a data folder. sun_path holds 107 bytes: a longer path is an error.
    static QString socketPath(const QString& dataFolder);
    static QString lockPath(const QString& dataFolder);
    static std::optional<QString> socketPathError(const QString& path);

    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy, or forwards `files` to the one that runs. A lock whose socket
    // does not answer is stale and is taken over. `failed` and `stillClosing` come with a sentence
    // in error(): the running copy took the connection but did not answer, the socket path is too
    // long, or the running copy is still closing.
    Role claim(const QStringList& files);
    // Becomes the running copy, or answers `forwarded` once the one that holds the lock answers,
    // asking it for nothing (a background start must not bring up its settings).
    Role claimQuietly();
    const QString& error() const { return m_error; }
    // A wait for a running copy that is closing ends, as `stopped`, as soon as this descriptor can
    // be read: the one SIGINT and SIGTERM write to, so that Ctrl+C stops a start that waits.
    void stopWaitingOn(int descriptor) { m_stopDescriptor = descriptor; }
    // Why the data folder cannot be written (the system's reason), when the claim found that it
    // cannot: what lives there (history, the agent's socket) cannot work in this run.
    const std::optional<QString>& dataFolderProblem() const { return m_dataFolderProblem; }
    const QString& dataFolder() const { return m_dataFolder; }
    // Where the lock is held: the data folder, the runtime folder, or empty when nowhere.
    const QString& lockFolder() const { return m_lockFolder; }

    // For the running copy: another start handed over these files (empty: show the settings).
    // Called from the event loop once the answer to that start has been sent.
    std::function<void(const QStringList& files)> onRequest;

    // The first step of a quit: later starts are answered no more, and wait for the lock.
    void stopListening();
    // The last step of a quit: stops listening and lets go of the lock (the destructor does it too).
    void release();

    // How long a start waits for a running copy that holds the lock and does not answer (one
    // that is quitting finishes its work first) before it gives up.
    static constexpr int quitWaitMs = 15000;

private:
    enum class Delivery { answered, unreachable, failed };
    enum class Lock { taken, held, cannotWrite };

    Role claimRole(const QStringList& files, bool quietly);
    // The claim in m_lockFolder; none when that folder cannot hold the lock.
    std::optional<Role> claimIn(const QStringList& files, bool quietly);
    Lock takeLock();
    bool listen();
    // One attempt: the files handed over (or, quietly, the running copy found answering).
    Delivery forward(const QStringList& files, bool quietly);
    void receive();
    // Waits up to `timeoutMs` for the stop descriptor; whether it can be read.
    bool stopArrives(int timeoutMs) const;

    QString m_dataFolder;
    QString m_lockFolder;
    std::optional<QString> m_dataFolderProblem;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QString m_error;
    int m_stopDescriptor = -1;
};

}
