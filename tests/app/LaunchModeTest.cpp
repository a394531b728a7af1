/*
 * Checks how a command line selects what the program does, first as a pure decision and then in
 * real processes. A table feeds argument lists to decideLaunchMode and compares the whole
 * LaunchMode it returns. The process tests start the built executable and judge it by its exit
 * status and its output streams. The relay and a failing extension build go through runExecutable,
 * while the start without an X display drives its own QProcess because each row needs an edited
 * environment.
 */
#include "app/LaunchMode.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using Kind = LaunchMode::Kind;

TEST(LaunchMode, FirstMatchingRuleWins)
{
    struct Case { std::vector<std::string> arguments; LaunchMode mode; };
    const std::string program = "/usr/bin/pixoranda";
    // The rows pin the precedence: --mcp beats --diagnose even when it comes later, and --diagnose
    // beats --make-mcpb. --make-mcpb counts only with an argument after it, which is taken as it
    // stands, so a second "--make-mcpb" becomes the path and a trailing one leaves the application
    // kind. The third field, set by --background, stays false once the relay wins.
    for (const auto& [arguments, mode] : std::initializer_list<Case> {
             { { program }, { Kind::application, {} } },
             { { program, "--mcp" }, { Kind::relay, {} } },
             { { program, "--diagnose", "--mcp" }, { Kind::relay, {} } },
             { { program, "--diagnose", "--make-mcpb", "/tmp/out" }, { Kind::diagnose, {} } },
             { { program, "--make-mcpb", "/tmp/out" }, { Kind::makeExtension, "/tmp/out" } },
             { { program, "--make-mcpb", "first", "--make-mcpb", "second" }, { Kind::makeExtension, "first" } },
             { { program, "--make-mcpb", "--make-mcpb" }, { Kind::makeExtension, "--make-mcpb" } },
             { { program, "picture.png", "--make-mcpb" }, { Kind::application, {} } },
             { { program, "--MCP" }, { Kind::application, {} } },
             { { program, "--mcp=1" }, { Kind::application, {} } },
             { { program, "--background" }, { Kind::application, {}, true } },
             { { program, "--background", "--mcp" }, { Kind::relay, {} } },
             { { "--mcp" }, { Kind::relay, {} } }, // the program path is an argument like the others
         }) {
        std::string joined;
        for (const auto& a : arguments)
            joined += a + " ";
        EXPECT_EQ(decideLaunchMode(arguments), mode) << joined;
    }
}

namespace {

struct ProcessResult {
    int status;
    QByteArray out;
    QByteArray err;
};

ProcessResult runExecutable(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(PIXORANDA_EXECUTABLE), arguments);
    process.waitForStarted();
    process.write(input);
    // Gives the child end of input after the bytes written above. A mode that reads until its
    // input ends would otherwise still be running when the wait below gives up after 10 seconds.
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

}

TEST(LaunchModeProcess, CommandLineModesEndTheProcessWithTheirStatus)
{
    // Input that ends at once: the relay has nothing to deliver, so it starts nothing.
    const ProcessResult relay = runExecutable({ QStringLiteral("--mcp") });
    EXPECT_EQ(relay.status, 0);
    EXPECT_TRUE(relay.out.isEmpty());

    // /dev/null is a device and not a folder, so nothing can be created beneath it and the build
    // fails whatever rights the tests run with.
    const ProcessResult failedBuild = runExecutable({ QStringLiteral("--make-mcpb"), QStringLiteral("/dev/null/extension") });
    EXPECT_EQ(failedBuild.status, 1);
    EXPECT_TRUE(failedBuild.out.isEmpty());
    EXPECT_TRUE(failedBuild.err.startsWith("Couldn't build the extension: ")) << failedBuild.err.constData();
    EXPECT_TRUE(failedBuild.err.endsWith("\n"));
}

TEST(LaunchModeProcess, WithoutAnXDisplayTheApplicationSaysHowToSetOneAndEnds)
{
    // A null pointer leaves the variable unset, while "" sets it to an empty value. The last row
    // asks for another platform in the environment and for xcb on the command line, so the
    // arguments have to win for the message to appear.
    struct Case { const char* display; const char* platform; QStringList arguments; };
    for (const auto& [display, platform, arguments] : std::initializer_list<Case> {
             { nullptr, nullptr, {} },
             { "", "xcb", {} },
             { ":4242", nullptr, { QStringLiteral("picture.png") } },
             { nullptr, "offscreen", { QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-display"), QStringLiteral(":4243") } },
         }) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        if (platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PIXORANDA_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        const std::string row = std::string(display ? display : "(unset)") + " " + (platform ? platform : "(unset)");
        // A process ended by an abort would report CrashExit, so a normal exit with status 1 and a
        // single line of output shows that the application noticed the missing display and ended
        // by itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << row;
        EXPECT_EQ(process.exitCode(), 1) << row << ": " << errors.toStdString();
        EXPECT_EQ(errors.count(u'\n'), 1) << row << ": " << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("no X display was found"))) << row << ": " << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("set DISPLAY"))) << row << ": " << errors.toStdString();
    }
}
