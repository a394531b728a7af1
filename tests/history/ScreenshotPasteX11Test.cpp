// The paste-back against real peers: openbox activates the target, xclip owns the user's text
// clipboard, xdotool holds the panel's keys, and the target is another process.
#include "history/ScreenshotHistoryController.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotMonitor.h"
#include "history/ScreenshotPasteService.h"
#include "platform/FrontmostApplication.h"
#include "platform/HotKeys.h"
#include "platform/X11Connection.h"
#include "platform/XTestKeySender.h"
#include "support/GuiStallProbe.h"
#include "support/LibraryFixture.h"
#include "support/ScriptedClipboardOwner.h"
#include "support/SilentClipboardOwner.h"
#include "support/Xclip.h"
#include "support/Xdotool.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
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
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill(); // a hung xclip read nothing
        process.waitForFinished(1000);
        return {};
    }
    return process.readAllStandardOutput();
}

// openbox for the length of a test: activation and the active window.
struct WindowManager {
    WindowManager()
    {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        started = process.waitForStarted();
        QTest::qWait(700);
    }
    ~WindowManager()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
    QProcess process;
    bool started = false;
};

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

// A picture of noise stored without compression: about 30 MB, more than one X request can carry.
QByteArray largePng()
{
    QImage image(3200, 3200, QImage::Format_RGB888);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = uchar(seed >> 24);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png", 100);
    return png;
}

struct PasteTarget {
    PasteTarget()
    {
        process.start(QStringLiteral(PIXORANDA_PASTE_TARGET), {});
        if (!process.waitForReadyRead(10000) || process.readLine().trimmed() != "ready")
            return;
        const bool inFront = QTest::qWaitFor([&] {
            window = frontmostApplication();
            return window && window->pid == process.processId();
        }, 5000);
        if (!inFront)
            window.reset(); // another application's window is no target
    }
    ~PasteTarget() { process.waitForFinished(3000); }
    bool isInFront() const { return window && window->pid == process.processId(); }
    // The size and SHA-256 of what it pasted, once it has.
    QList<QByteArray> pasted()
    {
        if (!QTest::qWaitFor([&] { return process.canReadLine(); }, 5000))
            return {};
        return process.readLine().trimmed().split(' ');
    }

    QProcess process;
    std::optional<FrontmostApplication> window;
};

QStringList logMessages(const ScreenshotHistoryLog& log)
{
    QStringList messages;
    for (const auto& entry : log.entries())
        messages << entry.message;
    return messages;
}

}

TEST(ScreenshotPasteX11, PastesIntoTheTargetWithCtrlAloneAndGivesTheTextBack)
{
    WindowManager manager;
    ASSERT_TRUE(manager.started);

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
    // The target is named by its window's class (its process name would be cut to 15 letters).
    bool named = false;
    for (const auto& entry : log.entries())
        named = named || entry.message == QStringLiteral("Ctrl+V sent to pixoranda-paste-target");
    EXPECT_TRUE(named);

    target.waitForFinished(3000);
}

TEST(ScreenshotPasteX11, AnOwnerThatNeverSendsItsDataHoldsUpNeitherTheAppNorThePaste)
{
    WindowManager manager;
    ASSERT_TRUE(manager.started);
    PasteTarget target;
    ASSERT_TRUE(target.isInFront());
    ScreenshotHistoryLog log(std::nullopt);
    ScreenshotPasteService service(systemPasteDesktop(), log);
    service.restoreDelay = 300ms;
    // The clipboard was ours a moment ago: Qt has not yet heard that the owner took it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("ours"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->ownsClipboard(); }));
    SilentClipboardOwner owner({ QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("UTF8_STRING") });
    ASSERT_TRUE(owner.owns());

    const QByteArray png = screenshotPng();
    GuiStallProbe probe;
    QElapsedTimer sincePaste;
    sincePaste.start();
    service.paste(png, target.window);

    const QList<QByteArray> pasted = target.pasted();
    EXPECT_LE(sincePaste.elapsed(), 2500) << "the paste waits for the clipboard's copy no longer than its deadline";
    ASSERT_EQ(pasted.size(), 3) << "the target got no paste";
    EXPECT_EQ(pasted[2], QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.hasPendingRestore(); }, 4000));
    EXPECT_LE(probe.longestMs(), 50) << "the GUI thread stalled";
    EXPECT_GT(owner.unanswered(), 0) << "the data was asked for";

    // Nothing arrived, so nothing comes back, and the screenshot is not taken away for an empty
    // clipboard: the log says what could not be read.
    const QStringList messages = logMessages(log);
    EXPECT_TRUE(messages.contains(QStringLiteral("Clipboard: PNG %1 KB written; saved 0 old item(s) []").arg(png.size() / 1024)))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.back(), QStringLiteral("Old clipboard NOT restored: none of it was read whole; left out: "
                                              "image/png (not sent in time), image/tiff (not sent in time), text/plain (not sent in time)"));
    EXPECT_TRUE(clipboardTargets().contains(QStringLiteral("image/png")));
}

TEST(ScreenshotPasteX11, ALargePictureOnTheClipboardComesBackByteForByte)
{
    const QByteArray picture = largePng();
    ASSERT_GT(picture.size(), 30'000'000);
    ForeignCopy owner(picture, "image/png");
    ASSERT_TRUE(waitUntil([] { return clipboardTargets().contains(QStringLiteral("image/png")); }));

    ScreenshotHistoryLog log(std::nullopt);
    ScreenshotPasteService service(systemPasteDesktop(), log);
    service.restoreDelay = 300ms;
    service.paste(screenshotPng(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isTakingSnapshot() && !service.hasPendingRestore(); }, 10000));

    const QStringList messages = logMessages(log);
    EXPECT_TRUE(messages.front().endsWith(QStringLiteral("saved 1 old item(s) [image/png]"))) << messages.front().toStdString();
    EXPECT_EQ(messages.back(), QStringLiteral("Old clipboard restored (1 item(s))"));
    const QByteArray back = pasteFromClipboard("image/png");
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_TRUE(back == picture);
}

// The user copies something while their clipboard is still being read (its owner answers slowly):
// that copy is what they have once the paste is over, not the clipboard from before it.
TEST(ScreenshotPasteX11, ACopyMadeWhileTheClipboardIsReadIsWhatTheUserKeeps)
{
    ScriptedClipboardOwner owner({ { "UTF8_STRING", "the old text" } }, 1000ms);
    ASSERT_TRUE(owner.owns());
    ScreenshotHistoryLog log(std::nullopt);
    ScreenshotPasteService service(systemPasteDesktop(), log);
    service.restoreDelay = 300ms;
    service.paste(screenshotPng(), std::nullopt);
    QTest::qWait(100);
    ASSERT_TRUE(service.isTakingSnapshot());
    // Takes the clipboard at once, while the old owner still holds back its answer: a process
    // started now may take it only after that on a busy machine.
    const ScriptedClipboardOwner newer(std::vector<ScriptedClipboardOwner::Form> { { "UTF8_STRING", "copied meanwhile" } });
    ASSERT_TRUE(newer.owns());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.isTakingSnapshot() && !service.hasPendingRestore(); }, 10000));
    EXPECT_GE(owner.dataRequests(), 1);
    EXPECT_EQ(xclipOutput(), "copied meanwhile");
    const QStringList messages = logMessages(log);
    EXPECT_TRUE(messages.front().endsWith(QStringLiteral("saved 1 old item(s) [text/plain]"))) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.back(), QStringLiteral("Old clipboard restored (1 item(s))")) << messages.join(u'\n').toStdString();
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

TEST(ScreenshotHistoryPanelX11, HeldKeysStepOlderAndLettingGoPastesIntoTheAppInFront)
{
    WindowManager manager;
    ASSERT_TRUE(manager.started);

    LibraryFixture fixture(QStringLiteral("panel-x11"));
    auto library = fixture.open();
    std::vector<QByteArray> shots;
    for (int i = 0; i < 3; ++i) {
        fixture.now = fixture.now.addSecs(1);
        shots.push_back(pngBytes(900 + i, { 320, 200 }));
        fixture.import(*library, shots.back());
    }
    HotKeys hotKeys;
    ScreenshotHistoryController controller(hotKeys, std::move(library));

    QProcess target;
    target.start(QStringLiteral(PIXORANDA_PASTE_TARGET), {});
    ASSERT_TRUE(target.waitForReadyRead(10000));
    target.readLine();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto front = frontmostApplication();
        return front && front->pid == target.processId();
    }, 5000));
    const std::optional<FrontmostApplication> targetWindow = frontmostApplication();

    // The hot key as the root grab delivers it, with the keys down; then V once more and let go.
    // The panel reads the keys from the server a moment after it opens, to tell a quick press:
    // they are down there first, or the panel rightly takes this for one.
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super") });
    ASSERT_TRUE(QTest::qWaitFor([] {
        constexpr Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        return (XTestKeySender::heldModifiers() & held) == held;
    }, 3000)) << "the server never showed the keys xdotool holds";
    controller.hotKeyPressed();
    ASSERT_TRUE(controller.isPanelVisible());
    QTest::qWait(300);
    EXPECT_EQ(frontmostApplication(), targetWindow) << "the panel does not take the activation";
    xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+v") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.selected() == 1; }, 3000));
    xdotool({ QStringLiteral("keyup"), QStringLiteral("super+alt+ctrl") });

    ASSERT_TRUE(QTest::qWaitFor([&] { return target.canReadLine(); }, 5000)) << "the target got no paste";
    const QList<QByteArray> pasted = target.readLine().trimmed().split(' ');
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(pasted[0], "ctrl+v");
    EXPECT_EQ(pasted[2], QCryptographicHash::hash(shots[1], QCryptographicHash::Sha256).toHex()) << "the second newest";
    EXPECT_FALSE(controller.isPanelVisible());

    target.waitForFinished(3000);
}
