/*
 * Replaces an installed executable under a running relay and application, then checks that the
 * relay's next request brings up the new file. One relay process lives through the whole test,
 * while the application is ended and started again for each kind of replacement. Paths and inode
 * numbers read through /proc tell which file the running application came from.
 */
#include "mcp/MCPBridge.h"
#include "mcp/MCPStdioRelay.h"
#include "model/Json.h"
#include "support/ApplicationProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pixoranda;
using pixoranda::test::hasEnded;
using namespace std::chrono_literals;

namespace {

// The application's process as its instance lock names it; 0 when none runs.
pid_t applicationPid()
{
    QFile lock(QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + QStringLiteral("/Pixoranda/instance.lock"));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(lock.readLine().trimmed().toInt());
}

// stat() follows links, so a /proc/<pid>/exe path gives the inode of the file being run, even
// after its name has gone to another file. 0 stands for a failed stat.
ino_t inodeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::string executableOf(pid_t pid)
{
    char buffer[4096];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
    // readlink() adds no terminating null, so the length bounds the string. For a file since
    // unlinked, Linux appends " (deleted)" to the path, which then no longer equals the installed
    // one.
    return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}

// A package upgrade replaces the executable while an assistant's relay runs from it: once the old
// application has quit, the next request starts the file now at the same path, and is answered.
TEST(MCPRelayUpgradeX11, TheNextRequestStartsTheReplacedExecutable)
{
    const QString built = QStringLiteral(PIXORANDA_EXECUTABLE);
    // Beside the build, so that a replacement can be a link to it rather than another copy.
    QTemporaryDir folder(QFileInfo(built).absolutePath() + QStringLiteral("/upgrade-XXXXXX"));
    if (!folder.isValid())
        GTEST_SKIP() << "needs to write beside the built executable (the build folder is another user's)";
    const std::string installed = folder.path().toStdString() + "/pixoranda";
    ASSERT_EQ(::link(built.toLocal8Bit().constData(), installed.c_str()), 0) << std::strerror(errno);

    QProcess relay;
    relay.start(QString::fromStdString(installed), { QStringLiteral("--mcp") });
    ASSERT_TRUE(relay.waitForStarted());
    std::string output, log;
    // Takes the next output line as the answer without comparing ids, so only one request may be
    // outstanding at a time. Null when no full line comes within 30 seconds.
    const auto answerTo = [&](int id) -> Json {
        const std::string line = Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "ping" } }.dump() + "\n";
        relay.write(line.data(), qint64(line.size()));
        relay.waitForBytesWritten();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            relay.waitForReadyRead(100);
            output += relay.readAllStandardOutput().toStdString();
            log += relay.readAllStandardError().toStdString();
        }
        const std::size_t end = output.find('\n');
        if (end == std::string::npos)
            return nullptr;
        const Json reply = Json::parse(output.substr(0, end), nullptr, false);
        // Whatever followed the newline stays in `output` for the next call.
        output.erase(0, end + 1);
        return reply;
    };
    const auto quitApplication = [&](pid_t pid) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return hasEnded(pid); }, 20s)) << "the application did not quit";
        EXPECT_TRUE(waitUntil([&] {
            relay.waitForReadyRead(20); // takes in what the relay logs, too
            log += relay.readAllStandardError().toStdString();
            return log.find("Pixoranda closed the connection") != std::string::npos;
        }, 10s)) << log;
        // Without this, the wait in the second upgrade would be met at once by the notice logged
        // in the first.
        log.clear();
    };

    ASSERT_EQ(answerTo(1)["result"], Json::object()) << log;
    pid_t running = applicationPid();
    ASSERT_GT(running, 0);
    EXPECT_EQ(executableOf(running), installed);

    struct Step { const char* how; std::function<void()> replace; };
    // The order matters. The first step leaves a copy with an inode of its own, so the second can
    // move a link to the build over it. Done first, that rename would join two links to one file,
    // which rename() leaves as they are, and the inode would not change.
    const std::vector<Step> upgrades {
        { "removed, then copied anew", [&] {
             ASSERT_EQ(::unlink(installed.c_str()), 0);
             ASSERT_TRUE(QFile::copy(built, QString::fromStdString(installed)));
         } },
        { "copied to a new name, then moved over", [&] {
             const std::string fresh = installed + ".new";
             ASSERT_EQ(::link(built.toLocal8Bit().constData(), fresh.c_str()), 0);
             ASSERT_EQ(::rename(fresh.c_str(), installed.c_str()), 0);
         } },
    };
    int id = 2;
    for (const Step& upgrade : upgrades) {
        const ino_t before = inodeOf(installed);
        // A failed assertion in the step returns only from its lambda; the inode check after it
        // stops the test if the file was not replaced.
        upgrade.replace();
        ASSERT_NE(inodeOf(installed), before) << upgrade.how;
        // The old application is still running while its file is replaced, and quits only now.
        quitApplication(running);
        EXPECT_EQ(answerTo(id++)["result"], Json::object()) << upgrade.how << "\n" << log;
        running = applicationPid();
        ASSERT_GT(running, 0) << upgrade.how;
        EXPECT_EQ(executableOf(running), installed) << upgrade.how;
        // The path is the same before and after an upgrade; the matching inode is what shows that
        // the new file is running.
        EXPECT_EQ(inodeOf("/proc/" + std::to_string(running) + "/exe"), inodeOf(installed)) << upgrade.how;
    }

    // End of input is the relay's signal to finish, and it must do so with exit code 0.
    relay.closeWriteChannel();
    EXPECT_TRUE(relay.waitForFinished(5000));
    EXPECT_EQ(relay.exitCode(), 0);
    ::kill(running, SIGTERM);
    // The application is ended separately from the relay, and waited for before the temporary
    // folder is removed at the end of the scope.
    waitUntil([&] { return hasEnded(running); }, 20s);
}
