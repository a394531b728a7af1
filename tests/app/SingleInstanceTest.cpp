/*
 * Checks that one copy of the program runs per data folder and that a later start passes its files
 * to it and ends. The running copy is mostly a SingleInstance inside the test process, while
 * second starts are real child processes of the built executable. Because both sides share the
 * test's clock, waits go through QTest::qWaitFor, which keeps this thread's events running while a
 * child is alive. Helpers fake leftover locks and dead sockets, start a child with its own
 * folders, and reduce what it did to an exit code or the fact that it took the lock.
 */
#include "app/SingleInstance.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <functional>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

// The limit is 107 bytes of encoded path, since a Linux socket address has 108 bytes and one goes
// to the closing zero. The last check has 5 + 60 = 65 characters, well under the limit, but each é
// takes two bytes in UTF-8, so the path is 125 bytes and must be refused.
TEST(SingleInstance, SocketPathsLongerThanTheSocketAddressAreRefused)
{
    const QString base = QStringLiteral("/tmp/");
    struct Case { qsizetype length; bool accepted; };
    for (const auto& [length, accepted] : std::initializer_list<Case> { { 60, true }, { 107, true }, { 108, false }, { 300, false } }) {
        // The padding fills up to the wanted total: for 107 it is 102 letters after the 5 of the
        // base.
        const QString path = base + QString(length - base.size(), u'a');
        const auto error = SingleInstance::socketPathError(path);
        EXPECT_EQ(!error.has_value(), accepted) << length;
        if (error) {
            EXPECT_TRUE(error->contains(QStringLiteral("107"))) << error->toStdString();
        }
    }
    // Bytes count, not characters.
    EXPECT_TRUE(SingleInstance::socketPathError(base + QString(60, QChar(0x00E9))).has_value());
}

TEST(SingleInstance, ASecondStartHandsItsFilesToTheRunningCopyAndEnds)
{
    // Holds the same data folder the children started below find, as they inherit this process's
    // environment.
    SingleInstance running(Paths::dataFolder());
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    std::vector<QStringList> requests;
    running.onRequest = [&](const QStringList& files) { requests.push_back(files); };

    const QString folder = test::temporaryHome();
    const auto start = [&](const QStringList& arguments) {
        auto* process = new QProcess;
        // The child's working directory differs from the test's, so a relative name comes out
        // right only if the child resolves it before handing it over.
        process->setWorkingDirectory(folder);
        process->start(QStringLiteral(PIXORANDA_EXECUTABLE), arguments);
        return std::unique_ptr<QProcess>(process);
    };
    const auto waitForExit = [](QProcess& process) {
        // QProcess::waitForFinished would block this thread without running its event loop, and
        // the copy that has to answer the child lives here.
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    };

    auto withFiles = start({ QStringLiteral("a.png"), QStringLiteral("/elsewhere/b.jpg"), QStringLiteral("--unknown") });
    ASSERT_TRUE(waitForExit(*withFiles)) << withFiles->readAllStandardError().toStdString();
    EXPECT_EQ(withFiles->exitCode(), 0) << withFiles->readAllStandardError().toStdString();
    // The child may be gone before the callback has run here, so the request gets its own wait.
    // Two entries are expected from three arguments: the relative name made absolute, the absolute
    // one untouched, and the unknown option dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 2000));
    EXPECT_EQ(requests[0], (QStringList { QDir(folder).absoluteFilePath(QStringLiteral("a.png")), QStringLiteral("/elsewhere/b.jpg") }));

    // No arguments still has to produce a request, with an empty list, so the count goes from 1 to
    // 2.
    auto bare = start({});
    ASSERT_TRUE(waitForExit(*bare));
    EXPECT_EQ(bare->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 2000));
    EXPECT_TRUE(requests[1].isEmpty()) << "a start without files asks for the settings";

    // Once the running copy lets go, the next start becomes the running copy itself.
    running.release();
    // The released object is still in scope, so this shows that release alone, not destruction,
    // frees the claim.
    SingleInstance next(Paths::dataFolder());
    EXPECT_EQ(next.claim({}), SingleInstance::Role::primary);
}

TEST(SingleInstance, ALockLeftByACopyThatDiedIsTakenOver)
{
    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/crashed"));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    // Read before the wait, because QProcess reports 0 once the process has ended. After the wait
    // the child is reaped, and the id names a process that is gone.
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    QFile lock(SingleInstance::lockPath(folder));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Three lines: process id, program name, host name. The host is this machine's, so the id can
    // be checked here and found dead.
    lock.write(QByteArray::number(pid) + "\npixoranda\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // An ordinary empty file in the socket's place: the path is occupied, yet nothing can answer
    // on it.
    QFile socket(SingleInstance::socketPath(folder));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance instance(folder);
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::primary);
    EXPECT_TRUE(instance.error().isEmpty()) << instance.error().toStdString();
}

namespace {

// What a second start did: ended with a status, or became the running copy itself.
struct SecondStartOutcome {
    // It is -1 for a start that crashed, or that neither ended nor wrote its id into a lock in
    // time.
    std::optional<int> exitCode; // none: it took the lock and runs
    QString errors;
};

// The private runtime folder a second start under `dataHome` is given, where the lock goes when
// the data folder cannot hold it.
QString runtimeFolderFor(const QString& dataHome)
{
    // Within one process the same `dataHome` hashes to the same name, so a test can find the
    // folder its child was given. In base 36 a 64-bit hash takes at most 13 characters, which
    // helps keep the socket path short.
    return Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/run-") + QString::number(qHash(dataHome), 36));
}

// Starts the executable with its data folder under `dataHome`, handing it one file.
SecondStartOutcome startSecondCopy(const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    const QString runtime = runtimeFolderFor(dataHome);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PIXORANDA_HOSTED_TEST"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("/elsewhere/large.png") });
    EXPECT_TRUE(process.waitForStarted(5000));
    // Either place may hold the lock, depending on whether the data folder can, so both are
    // watched.
    const QStringList locks { SingleInstance::lockPath(dataHome + QStringLiteral("/Pixoranda")),
        SingleInstance::lockPath(runtime + QStringLiteral("/Pixoranda")) };
    const auto lockNamesIt = [&] {
        return std::ranges::any_of(locks, [&](const QString& lock) {
            QFile file(lock);
            // Text that is no number converts to 0, which cannot match, as the process is known to
            // be running when this is evaluated.
            return file.open(QIODevice::ReadOnly) && file.readLine().trimmed().toLongLong() == process.processId();
        });
    };
    // Ends on whichever comes first: the child exits, or a lock's first line holds its id. The
    // third way out, 15 s passing, is reported as a hang.
    const bool finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning || lockNamesIt(); }, 15000);
    SecondStartOutcome outcome;
    if (finished && process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process.exitCode();
    else if (!finished || process.state() == QProcess::NotRunning)
        outcome.exitCode = -1; // hung or crashed
    // A copy that took the lock would run on, so it is stopped here, before its error output is
    // collected.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        process.waitForFinished(10000);
    }
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The assertion returns from this function only; the caller goes on after a failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

}

TEST(SingleInstance, ASecondStartSaysWhatFailedTakesOverALockNobodyAnswersAndIsAnsweredBeforeTheOpen)
{
    const QString base = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/second-starts"));
    // A running process of another name than ours, whose id a lock file can name.
    QProcess sleeper;
    // Has to outlive the cases that put its id in a lock; it is killed at the end rather than
    // waited for.
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // Declared outside the cases so that the copy made by the last one's `prepare` is still there
    // when the second start runs.
    std::unique_ptr<SingleInstance> primary;
    std::vector<QStringList> slowRequests;

    // A data folder holding a lock with the given contents and a socket file nobody listens on.
    const auto deadLock = [](const QString& dataHome, const QByteArray& lockContents) {
        // The subfolder matches what the child uses under its XDG_DATA_HOME.
        const QString folder = Paths::ensureFolder(dataHome + QStringLiteral("/Pixoranda"));
        writeFile(SingleInstance::lockPath(folder), lockContents);
        writeFile(SingleInstance::socketPath(folder), {});
    };
    struct Case {
        const char* name;
        std::function<void(const QString& dataHome)> prepare;
        // No value means the second start must become the running copy; 0 means it must hand over
        // and end.
        std::optional<int> exitCode;
        QStringList errorParts;
    };
    // A regular file used as a parent folder: making anything beneath it fails with "Not a
    // directory", even for root.
    const QString notAFolder = base + QStringLiteral("/a-file");
    writeFile(notAFolder, "not a folder");
    const std::vector<Case> cases {
        // Nothing another copy did: it runs, the lock in its runtime folder, and says why.
        { "a data folder that cannot be made", [](const QString&) { }, std::nullopt,
            { notAFolder + QStringLiteral("/data/Pixoranda"), QStringLiteral("Not a directory") } },
        { "a lock from another host, its socket dead",
            [&](const QString& home) { deadLock(home, QByteArray::number(sleeper.processId()) + "\npixoranda\nanother-machine\n"); },
            std::nullopt, {} },
        { "a lock naming a live process of its own name, its socket dead",
            [&](const QString& home) { deadLock(home, QByteArray::number(sleeper.processId()) + "\nsleep\n" + host + "\n"); },
            std::nullopt, {} },
        { "a running copy whose open takes 5 s",
            [&](const QString& home) {
                primary = std::make_unique<SingleInstance>(Paths::ensureFolder(home + QStringLiteral("/Pixoranda")));
                ASSERT_EQ(primary->claim({}), SingleInstance::Role::primary);
                primary->onRequest = [&](const QStringList& files) {
                    slowRequests.push_back(files);
                    // Blocks this thread, and its event loop, for 5 s. The child must still end
                    // with 0, within the 15 s startSecondCopy allows.
                    QThread::sleep(5);
                };
            },
            0, {} },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Only the first case gets the impossible folder; the others get home-1 to home-3, so no
        // lock carries over from one to the next.
        const QString dataHome = i == 0 ? notAFolder + QStringLiteral("/data") : base + QStringLiteral("/home-%1").arg(i);
        c.prepare(dataHome);
        const SecondStartOutcome outcome = startSecondCopy(dataHome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.errors.toStdString();
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(outcome.errors.contains(part)) << c.name << ": " << outcome.errors.toStdString();
    }
    // One request in total: the first three starts took the lock themselves and handed nothing
    // over.
    EXPECT_EQ(slowRequests, std::vector<QStringList> { { QStringLiteral("/elsewhere/large.png") } });
    sleeper.kill();
    sleeper.waitForFinished(5000);
}

// A data folder that cannot hold the lock is no other copy running: the lock goes to the runtime
// folder, and a later start that finds the data folder so hands its files to the running copy.
TEST(SingleInstance, ADataFolderThatCannotHoldTheLockKeepsTheRuleThroughTheRuntimeFolder)
{
    const QString notAFolder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/runtime-rule")) + QStringLiteral("/a-file");
    writeFile(notAFolder, "not a folder");
    const QString dataHome = notAFolder + QStringLiteral("/data");
    const QString runtime = runtimeFolderFor(dataHome);
    const QByteArray sessionRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set before the SingleInstance is made, since this copy lives in the test process and takes
    // its runtime folder from this environment. It is the folder startSecondCopy works out from
    // the same `dataHome`, so both copies meet there.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    SingleInstance running(dataHome + QStringLiteral("/Pixoranda"));
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary) << running.error().toStdString();
    EXPECT_EQ(running.dataFolderProblem(), QStringLiteral("Not a directory"));
    EXPECT_EQ(running.lockFolder(), runtime + QStringLiteral("/Pixoranda"));
    std::vector<QStringList> requests;
    running.onRequest = [&](const QStringList& files) { requests.push_back(files); };

    const SecondStartOutcome second = startSecondCopy(dataHome);
    // Status 0 shows that the child found the lock in the runtime folder and handed over; had it
    // taken a lock of its own, there would be no exit code.
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(requests, std::vector<QStringList> { { QStringLiteral("/elsewhere/large.png") } });
    qputenv("XDG_RUNTIME_DIR", sessionRuntime);
}
