/*
 * Starts the built application in a throwaway home folder with no display, waits for its MCP
 * socket to appear, and then lets a node script act as the client on that socket. The script's
 * exit code and its closing message decide the result. The order matters: the script gets the
 * socket path as an argument, so the socket must exist first, and the application is stopped after
 * the script has ended.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

// The official MCP SDK client, run with node against the real application over its socket.
TEST(MCPSdkClient, ConnectsAndGetsWhatItAsksFor)
{
    const QString sdk = QStringLiteral(PIXORANDA_SDK_CLIENT);
    ASSERT_TRUE(QFileInfo::exists(sdk + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the pinned SDK is not installed: ./test runs npm ci in " << sdk.toStdString();

    QTemporaryDir home(QStringLiteral("/tmp/pxsdk-XXXXXX"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        // mid(4) drops "XDG_", so XDG_DATA_HOME becomes the folder data_home, which the socket
        // path below is built from.
        const QString folder = home.path() + QStringLiteral("/") + QString::fromLatin1(variable).mid(4).toLower();
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(variable), folder);
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted());
    const QString socket = home.path() + QStringLiteral("/data_home/Pixoranda/mcp.sock");
    QElapsedTimer timer;
    timer.start();
    // A started process may not have opened its socket yet, so the file is polled every 20 ms for
    // up to 20 seconds.
    while (!QFileInfo::exists(socket) && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(QFileInfo::exists(socket));

    QProcess client;
    client.setWorkingDirectory(sdk);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("node"), { sdk + QStringLiteral("/client-check.mjs"), socket });
    ASSERT_TRUE(client.waitForFinished(60000));
    const QString output = QString::fromUtf8(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("all checks passed"))) << output.toStdString();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(socket)); // quitting removes the socket
}
