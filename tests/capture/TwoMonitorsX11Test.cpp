// Captures and selections across two monitors. Qt reads its screens once, when the application
// starts, so the test starts an X server of its own split into two RandR monitors and runs the
// "TwoMonitorsInside" tests of this very binary on it.
#include "capture/AreaSelector.h"
#include "capture/CaptureService.h"
#include "platform/Monitor.h"
#include "support/AwaitCapture.h"
#include "support/FixturePattern.h"
#include "support/FixtureWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::awaitCapture;

namespace {

constexpr const char* insideVariable = "PIXORANDA_TWO_MONITORS";

bool runsInside()
{
    return qEnvironmentVariableIsSet(insideVariable);
}

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}

TEST(TwoMonitors, CapturesAndSelectionsKeepToOneMonitor)
{
    if (runsInside())
        GTEST_SKIP() << "this is the outer half";
    QProcess server;
    server.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "2560x800x24" });
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine(); }, 10000));
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    EXPECT_TRUE(run(QStringLiteral("xrandr"), { "--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen" }, environment));
    EXPECT_TRUE(run(QStringLiteral("xrandr"), { "--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none" }, environment));

    environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    QProcess inside;
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    inside.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=TwoMonitorsInside.*" });
    ASSERT_TRUE(inside.waitForStarted(5000));
    const bool finished = QTest::qWaitFor([&] { return inside.state() == QProcess::NotRunning; }, 120000);
    const QByteArray output = inside.readAll();
    EXPECT_TRUE(finished);
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
    if (qEnvironmentVariableIsSet("PIXORANDA_SHOW_INSIDE"))
        std::fputs(output.constData(), stderr);
    inside.kill();
    inside.waitForFinished(5000);
    server.kill();
    server.waitForFinished(5000);
}

class TwoMonitorsInside : public testing::Test {
protected:
    void SetUp() override
    {
        if (!runsInside())
            GTEST_SKIP() << "runs on the two-monitor server that TwoMonitors starts";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
    }
};

TEST_F(TwoMonitorsInside, QtsScreensFindTheirMonitors)
{
    const std::vector<Monitor> monitors = Monitor::list();
    ASSERT_EQ(monitors.size(), 2u);
    for (QScreen* screen : QGuiApplication::screens()) {
        const std::optional<Monitor> monitor = Monitor::forScreen(*screen, monitors);
        ASSERT_TRUE(monitor.has_value()) << screen->name().toStdString();
        EXPECT_EQ(monitor->name, screen->name());
        EXPECT_EQ(monitor->geometry, screen->geometry());
    }
}

TEST_F(TwoMonitorsInside, AnAreaReachingIntoTheSecondDisplayIsClippedToTheFirst)
{
    const test::FixtureWindow window(QRect(1000, 100, 600, 400));
    ASSERT_TRUE(window.isReady());
    // The middle (1200, 300) lies on the left monitor, which ends at x = 1280.
    const CaptureService::Result result = awaitCapture([](CaptureService::Completion done) {
        CaptureService().captureArea(Rect(900, 150, 600, 300), std::nullopt, done);
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rect, Rect(1000 - 100, 150, 380, 300));
    const QImage pattern = test::fixturePattern(window.geometry().size());
    ASSERT_EQ(result->image.size(), QSize(380, 300));
    EXPECT_EQ(result->image.copy(100, 0, 280, 300), pattern.copy(0, 50, 280, 300));

    // The second display by index is the right monitor.
    const CaptureService::Result right
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(1, done); });
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->rect, Rect(1280, 0, 1280, 800));
    EXPECT_EQ(right->image.copy(0, 100, 320, 400), pattern.copy(280, 0, 320, 400));
    // The display under the pointer is the one the pointer is on, not the primary one.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), { "mousemove", "1900", "300" }, QProcessEnvironment::systemEnvironment()));
    const CaptureService::Result underPointer
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplayUnderPointer(done); });
    ASSERT_TRUE(underPointer.has_value());
    EXPECT_EQ(underPointer->rect, Rect(1280, 0, 1280, 800));
    EXPECT_EQ(underPointer->windowTitle, QStringLiteral("RIGHT"));

    const CaptureService::Result gone
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(2, done); });
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), CaptureError::displayGone);
}

TEST_F(TwoMonitorsInside, ADragIsClampedToTheScreenItStartedOn)
{
    auto selection = std::make_shared<std::optional<std::optional<AreaSelection>>>();
    AreaSelector::selectArea([selection](std::optional<AreaSelection> result) { *selection = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([] { return AreaSelector::current() && AreaSelector::current()->views().size() == 2; }, 5000));
    QTest::qWait(300);
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
        { "mousemove", "1100", "300", "mousedown", "1", "mousemove", "1400", "400", "mousemove", "1500", "500", "mouseup", "1" },
        QProcessEnvironment::systemEnvironment()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection->has_value(); }, 5000));
    ASSERT_TRUE(selection->value().has_value());
    EXPECT_EQ(selection->value()->rect, Rect(1100, 300, 180, 200));
}
