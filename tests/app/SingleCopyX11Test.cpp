// One running copy on a machine whose data folder cannot be written and that has no runtime folder
// of the session: the real application started by the agent relay, as an assistant starts it, with
// the folders given through the environment and the fallback runtime folder in /tmp a scratch
// mount of this test's own mount namespace (we run as root), so the machine's /tmp is untouched.
#include "platform/RuntimeFolder.h"
#include "support/PictureFiles.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QTest>
#include <QThread>
#include <chrono>
#include <csignal>
#include <set>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace pixoranda;
using Json = nlohmann::json;

namespace {

bool isolateMounts()
{
    static const bool isolated = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return isolated;
}

// A tmpfs over /tmp/pixoranda-UID, seen by this thread and the processes it starts; the folder
// made for it is removed again when it was not there before.
class FallbackFolderMount final {
public:
    explicit FallbackFolderMount(const char* options)
        : m_path("/tmp/pixoranda-" + std::to_string(::getuid()))
        , m_made(::mkdir(m_path.c_str(), 0700) == 0)
    {
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~FallbackFolderMount()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (m_made)
            ::rmdir(m_path.c_str());
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return QString::fromStdString(m_path); }

private:
    std::string m_path;
    bool m_made = false;
    bool m_mounted = false;
};

// The processes of our executable running as the application (not as a relay) with this data
// folder: other tests may run copies of their own meanwhile.
QByteArray dataHome;

std::vector<qint64> runningCopies()
{
    std::vector<qint64> copies;
    const QByteArray executable = QFile::encodeName(QFileInfo(QStringLiteral(PIXORANDA_EXECUTABLE)).canonicalFilePath());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))) != executable)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains("XDG_DATA_HOME=" + dataHome))
            continue;
        if (!arguments.contains("--mcp"))
            copies.push_back(pid);
    }
    return copies;
}

void endCopies()
{
    for (const qint64 pid : runningCopies())
        ::kill(pid_t(pid), SIGTERM);
    (void)QTest::qWaitFor([] { return runningCopies().empty(); }, 20000);
    for (const qint64 pid : runningCopies())
        ::kill(pid_t(pid), SIGKILL);
    (void)QTest::qWaitFor([] { return runningCopies().empty(); }, 5000);
}

// One relay, as an assistant starts it, asked one ping; its answer, or null when none came.
Json askThroughRelay(const QProcessEnvironment& environment, int id, QString& log)
{
    QProcess relay;
    relay.setProcessEnvironment(environment);
    relay.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--mcp") });
    if (!relay.waitForStarted(10000))
        return nullptr;
    relay.write(QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id) + R"(,"method":"ping"})" + '\n');
    const bool answered = QTest::qWaitFor([&] { return relay.canReadLine(); }, 60000);
    const QByteArray line = answered ? relay.readLine() : QByteArray();
    relay.closeWriteChannel();
    if (!relay.waitForFinished(10000))
        relay.kill();
    relay.waitForFinished(5000);
    log += QString::fromUtf8(relay.readAllStandardError());
    return line.isEmpty() ? Json(nullptr) : Json::parse(line.toStdString(), nullptr, false);
}

}

// Without a data folder to write and without the session's runtime folder, the lock and the agent
// socket go to /tmp/pixoranda-UID: every relay request is answered by the one copy the first
// request started. Where even that folder cannot be used, each request is answered with a
// sentence that says why, and no copy is started.
TEST(SingleCopy, WithoutWritableFoldersTheRelayIsAnsweredByOneCopyOrToldWhy)
{
    if (!isolateMounts())
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    if (::access(("/run/user/" + std::to_string(::getuid())).c_str(), F_OK) == 0)
        GTEST_SKIP() << "this machine has a session runtime folder";
    const QString root = test::temporaryHome() + QStringLiteral("/single-copy");
    ASSERT_TRUE(QDir().mkpath(root));
    QFile notAFolder(root + QStringLiteral("/a-file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    dataHome = QFile::encodeName(notAFolder.fileName() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(dataHome));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));

    struct Case {
        const char* name;
        const char* mountOptions; // of /tmp/pixoranda-UID
        bool answered;            // by the application; else told why by the relay
        std::size_t copies;
    };
    for (const auto& [name, mountOptions, answered, copies] : std::initializer_list<Case> {
             { "a private fallback folder", "mode=0700,size=1m", true, 1 },
             { "a fallback folder open to others", "mode=0755,size=1m", false, 0 },
         }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(runningCopies().empty());
        const FallbackFolderMount fallback(mountOptions);
        ASSERT_TRUE(fallback.isMounted());
        for (int id = 1; id <= 3; ++id) {
            QString log;
            const Json reply = askThroughRelay(environment, id, log);
            ASSERT_TRUE(reply.is_object()) << log.toStdString();
            EXPECT_EQ(reply.value("id", Json()), id) << log.toStdString();
            if (answered) {
                EXPECT_EQ(reply.value("result", Json()), Json::object()) << reply.dump() << log.toStdString();
            } else {
                const std::string message = reply.value("error", Json::object()).value("message", "");
                EXPECT_NE(message.find("can't be reached"), std::string::npos) << message;
                EXPECT_NE(message.find(fallback.path().toStdString()), std::string::npos) << message;
            }
            EXPECT_EQ(runningCopies().size(), copies) << "after request " << id;
        }
        endCopies();
    }
}

namespace {

// Pictures a screenshot tool could have saved, each of other bytes, some 18 MB each, as large as a shot of a big screen.
const std::vector<QByteArray>& screenshotPictures()
{
    static const std::vector<QByteArray> pictures = test::PictureFiles::noisePngs(10, QSize(3000, 2000), 12345);
    return pictures;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// A quit that has imports in hand lets go of the one-copy lock only once they are written: a copy
// started the moment the lock is gone never works on the history beside it. Ten screenshots come
// into the watched folder, the running copy is told to quit once some are written, and a second copy
// starts as soon as the lock is free (the first held still until the second has loaded the
// history) and catches up on the folder; after both have ended, every picture is listed once and
// the folder holds no picture that is not.
TEST(SingleCopy, ACopyStartedTheMomentTheLockIsFreeFindsTheHistoryWhole)
{
    for (const int writtenBefore : { 1, 3, 6 }) {
        SCOPED_TRACE(writtenBefore);
        const QString root = test::temporaryHome() + QStringLiteral("/quit-%1").arg(writtenBefore);
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/runtime")));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root);
        for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
            environment.insert(QString::fromLatin1(variable), root + u'/' + QString::fromLatin1(variable + 4).toLower());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        const QString data = root + QStringLiteral("/data_home/Pixoranda");
        const QString lock = data + QStringLiteral("/instance.lock");
        const QString historyLog = root + QStringLiteral("/state_home/Pixoranda/Pixoranda-history.log");
        const QString staging = root + QStringLiteral("/staging");
        ASSERT_TRUE(QDir().mkpath(staging));
        for (std::size_t n = 0; n < screenshotPictures().size(); ++n) {
            QFile file(staging + QStringLiteral("/Screenshot from 2026-12-25 10-00-%1.png").arg(n, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(screenshotPictures()[n]);
        }

        const auto startCopy = [&](QProcess& process) {
            process.setProcessEnvironment(environment);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--background") });
            return process.waitForStarted(10000);
        };
        QProcess first;
        ASSERT_TRUE(startCopy(first));
        const QByteArray watching = "Watching screenshot folder: ";
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(historyLog).contains(watching); }, 30000)) << fileBytes(historyLog).toStdString();
        const QByteArray logText = fileBytes(historyLog);
        const qsizetype at = logText.indexOf(watching) + watching.size();
        const QString folder = QString::fromUtf8(logText.mid(at, logText.indexOf('\n', at) - at)).trimmed();
        ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();

        for (const QString& name : QDir(staging).entryList(QDir::Files))
            ASSERT_TRUE(QFile::rename(staging + u'/' + name, folder + u'/' + name));
        // Told to quit once that many are written, the others in hand.
        const QByteArray added = "Added Screenshot from";
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(historyLog).count(added) >= writtenBefore; }, 30000));
        ::kill(pid_t(first.processId()), SIGTERM);
        // The moment the lock is gone, the next copy starts.
        const QDeadlineTimer deadline(30000);
        while (QFile::exists(lock) && !deadline.hasExpired())
            QThread::usleep(500);
        // The first copy is held still right then, as a longer queue would keep it busy, until the
        // second has loaded the history.
        ::kill(pid_t(first.processId()), SIGSTOP);
        QProcess second;
        const bool started = startCopy(second);
        const QByteArray historyStarted = "Screenshot history started";
        (void)QTest::qWaitFor([&] { return fileBytes(historyLog).count(historyStarted) >= 2; }, 10000);
        ::kill(pid_t(first.processId()), SIGCONT);
        ASSERT_TRUE(started);
        EXPECT_TRUE(first.waitForFinished(30000));

        // The second copy catches up on the folder; then it quits too.
        const auto listed = [&] {
            const Json index = Json::parse(fileBytes(data + QStringLiteral("/History/index.json")).toStdString(), nullptr, false);
            return index.is_array() ? index : Json::array();
        };
        (void)QTest::qWaitFor([&] { return listed().size() >= screenshotPictures().size(); }, 30000);
        QTest::qWait(1000);
        second.terminate();
        EXPECT_TRUE(second.waitForFinished(30000));

        const Json index = listed();
        std::set<std::string> hashes, files;
        for (const Json& item : index) {
            EXPECT_TRUE(hashes.insert(item.value("sha256", "")).second) << "held twice: " << item.dump();
            files.insert(item.value("file", ""));
        }
        EXPECT_EQ(index.size(), screenshotPictures().size()) << index.dump(1);
        for (const QString& name : QDir(data + QStringLiteral("/History")).entryList({ QStringLiteral("*.png") }, QDir::Files))
            EXPECT_TRUE(files.contains(name.toStdString())) << "not listed: " << name.toStdString();
    }
}
