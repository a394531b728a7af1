// The paste-back against real peers: openbox activates the target, xclip owns the user's text
// clipboard, xdotool holds the panel's keys, and the target is another process.
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotMonitor.h"
#include "history/ScreenshotPasteService.h"
#include "platform/FrontmostApplication.h"
#include "platform/X11Connection.h"
#include "support/LibraryFixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;
using namespace std::chrono_literals;

namespace {

QByteArray xclipOutput()
{
    QProcess process;
    process.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o") });
    QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return process.readAllStandardOutput();
}

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

QByteArray screenshotPng()
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

}

TEST(ScreenshotPasteX11, PastesIntoTheTargetWithCtrlAloneAndGivesTheTextBack)
{
    QProcess manager;
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setStandardErrorFile(QProcess::nullDevice());
    manager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    ASSERT_TRUE(manager.waitForStarted());
    QTest::qWait(700);

    QProcess owner;
    owner.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i") });
    owner.write("the user's text");
    owner.closeWriteChannel();
    owner.waitForFinished(5000);
    ASSERT_TRUE(QTest::qWaitFor([] { return xclipOutput() == "the user's text"; }, 5000));

    QProcess target;
    target.start(QStringLiteral(PIXORANDA_PASTE_TARGET), {});
    ASSERT_TRUE(target.waitForReadyRead(10000));
    ASSERT_EQ(target.readLine().trimmed(), "ready");
    std::optional<FrontmostApplication> front;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        front = frontmostApplication();
        return front && front->pid == target.processId();
    }, 5000));

    ScreenshotHistoryLog log(std::nullopt);
    ScreenshotPasteService service(systemPasteDesktop(), log);
    service.restoreDelay = 1500ms;
    // The panel's keys are still down when the paste starts and come up half a second later.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super") });
    QTimer::singleShot(500, [] { xdotool({ QStringLiteral("keyup"), QStringLiteral("super+alt+ctrl") }); });
    const QByteArray png = screenshotPng();
    service.paste(png, front);

    ASSERT_TRUE(QTest::qWaitFor([&] { return target.canReadLine(); }, 5000)) << "the target got no paste";
    const QList<QByteArray> pasted = target.readLine().trimmed().split(' ');
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(pasted[0], "ctrl+v");
    EXPECT_EQ(pasted[1].toLongLong(), png.size());
    EXPECT_EQ(pasted[2], QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.hasPendingRestore(); }, 4000));
    EXPECT_EQ(xclipOutput(), "the user's text");
    EXPECT_EQ(log.entries().back().message, QStringLiteral("Old clipboard restored (1 item(s))"));

    target.waitForFinished(3000);
    manager.terminate();
    manager.waitForFinished(3000);
}

TEST(ScreenshotMonitorX11, AScreenshotToolWritingIntoTheFolderIsFollowed)
{
    LibraryFixture fixture(QStringLiteral("monitor-import"));
    const QString shots = QFileInfo(fixture.folder).absolutePath() + QStringLiteral("/Shots");
    QDir().mkpath(shots);
    auto library = fixture.open();
    ScreenshotMonitor::Options options;
    options.readSetting = [shots] { return ScreenshotFolderSetting { shots, std::nullopt, {} }; };
    ScreenshotMonitor monitor(*library, options);
    monitor.start();
    QTest::qWait(100);
    // ImageMagick grabs the screen and writes the file the way it likes, in pieces.
    ASSERT_EQ(QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                    shots + QStringLiteral("/Screenshot from import.png") }), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->items().empty(); }, 10000));
    EXPECT_EQ(library->items()[0].originalName, QStringLiteral("Screenshot from import.png"));
    EXPECT_GT(library->items()[0].pixelWidth, 0);
}
