/*
 * Drives the screenshot history controller with simulated keys, modifiers, alerts and a fake paste
 * target, so no real desktop is needed. ControllerFixture fills a library with numbered pictures,
 * hands it to a controller and collects beeps, alerts and log lines. A typical test opens the
 * panel, sends keys or calls methods, runs the event loop where a result arrives later, then
 * checks the selection, the log or the fake clipboard. Item 0 is the newest shot and indices grow
 * towards older ones, which most of the expected numbers rest on.
 */
#include "history/ScreenshotHistoryController.h"
#include "history/ScreenshotHistoryPanel.h"
#include "platform/HotKeys.h"
#include "platform/Preferences.h"
#include "support/FakePasteDesktop.h"
#include "support/LibraryFixture.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::test;
using C = ScreenshotHistoryController;
// The modifiers that keep the panel up while held; the log spells the same set as Ctrl+Alt+Super.
constexpr Qt::KeyboardModifiers panelKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

namespace {

// The service callbacks capture this and the controller is given a pointer to desktop, so a
// fixture has to stay where it was built for as long as its controller lives.
struct ControllerFixture {
    // Shot i holds pngBytes(1000 + i) and is imported after shot i - 1. With three shots the
    // newest is pngBytes(1002) at index 0 and the oldest is pngBytes(1000) at index 2.
    explicit ControllerFixture(const QString& name, int shots = 0) : library(name)
    {
        auto lib = library.open();
        for (int i = 0; i < shots; ++i) {
            // A second between imports gives every shot its own time, so newest to oldest is a
            // definite order.
            library.now = library.now.addSecs(1);
            library.import(*lib, pngBytes(1000 + i), QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                QStringLiteral("Screenshot %1.png").arg(i));
        }
        HistoryControllerServices services;
        // Read at the time of the call, so a test can change held after the controller has been
        // built.
        services.heldModifiers = [this] { return held; };
        services.frontmost = [] { return std::optional(FrontmostApplication { 42, 4242 }); };
        services.applicationName = [](const FrontmostApplication&) { return QStringLiteral("gedit"); };
        services.beep = [this] { ++beeps; };
        services.confirm = [this](const QString& message, const QString& text, bool destructive) {
            // Recorded as "message|text", with "|destructive" added when the flag is set, so one
            // string comparison covers all three arguments.
            alerts << message + QLatin1Char('|') + text + (destructive ? QStringLiteral("|destructive") : QString());
            return answer;
        };
        services.pasteDesktop = &desktop;
        // Keeps decoding off other threads. A thumbnail still isn't returned by the call that asks
        // for it; the event loop has to run first.
        services.decodeOnCallingThread = true;
        controller = std::make_unique<ScreenshotHistoryController>(hotKeys, std::move(lib), services);
        controller->pasteService().restoreDelay = std::chrono::milliseconds(50);
        // Discards what the setup logged, so log() starts with what the test itself causes.
        library.takeLog();
    }
    // Keeps handling events for the whole time, in passes of at most 5 ms. Use it to show that
    // something does not happen, or to let queued work through.
    void run(int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Returns as soon as the condition holds and gives up after 5 seconds, so a slow machine costs
    // time rather than a failure.
    bool runUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more, because the last pass of events may have met the condition just as the
        // time ran out.
        return done();
    }
    // Adds the new messages to lines and returns everything since the fixture was built.
    // contains() therefore also finds lines from earlier steps, while back() is the latest one.
    QStringList log()
    {
        // Entries posted from other threads wait in the event loop, so they have to be delivered
        // before the log is taken.
        QCoreApplication::processEvents();
        for (const auto& entry : library.takeLog())
            lines << entry.message;
        return lines;
    }
    // What the fake clipboard received last as PNG.
    QByteArray pastedPng() const
    {
        // Empty when nothing was written as PNG, so comparing with a real picture fails rather
        // than passing by accident.
        for (const auto& [type, bytes] : desktop.written)
            if (type == QLatin1String("image/png"))
                return bytes;
        return {};
    }
    // Sends a key as the panel would. The label is "K" plus the code and the source is "panel",
    // which is where "Key K-1 with … [panel]" in the log comes from.
    void key(int code, bool repeat = false, Qt::KeyboardModifiers modifiers = panelKeys)
    {
        controller->keyFromPanel(code, QStringLiteral("K%1").arg(code), repeat, modifiers, "panel");
    }

    LibraryFixture library;
    HotKeys hotKeys;
    FakePasteDesktop desktop;
    Qt::KeyboardModifiers held = panelKeys;
    int beeps = 0;
    QStringList alerts;
    bool answer = true;
    QStringList lines;
    // Declared last so that it is destroyed first, while the hot keys, the desktop and the fields
    // used by its callbacks still exist.
    std::unique_ptr<ScreenshotHistoryController> controller;
};

}

// At most nine indices are visible, listed from oldest to newest. The lowest is selected - 4, kept
// between 0 and count - 9: with 20 shots, 10 gives 6 to 14, while 19 would give 15 and is held at
// 11, so the window stays full at the ends. Fewer than nine shots are all visible.
TEST(ScreenshotHistoryController, VisibleItemsShowNineAroundTheSelection)
{
    struct Case { int count; int selected; std::vector<int> visible; };
    for (const auto& [count, selected, visible] : std::initializer_list<Case> {
             { 20, 0, { 8, 7, 6, 5, 4, 3, 2, 1, 0 } }, { 20, 10, { 14, 13, 12, 11, 10, 9, 8, 7, 6 } },
             { 20, 19, { 19, 18, 17, 16, 15, 14, 13, 12, 11 } }, { 3, 0, { 2, 1, 0 } }, { 0, 0, {} } }) {
        ControllerFixture fixture(QStringLiteral("visible-%1-%2").arg(count).arg(selected), count);
        fixture.controller->openPanel();
        // A newly opened panel selects index 0, so this many steps to older land on the wanted
        // index.
        for (int i = 0; i < selected; ++i)
            fixture.controller->moveSelection(C::Direction::older);
        EXPECT_EQ(fixture.controller->selected(), selected);
        EXPECT_EQ(fixture.controller->visibleItems(), visible) << count << " " << selected;
    }
}

// Four shots give indices 0 to 3. Arrow keys step on repeats too, V and the delete keys act on the
// first press only, and a key without a meaning is logged but leaves the panel open.
TEST(ScreenshotHistoryController, KeysActOnceOrRepeatAndAreAllSwallowed)
{
    ControllerFixture fixture(QStringLiteral("keys"), 4);
    fixture.controller->openPanel();
    fixture.key(C::keyRight); // already the newest
    EXPECT_EQ(fixture.controller->selected(), 0);
    fixture.key(C::keyLeft);
    fixture.key(C::keyLeft, true);
    fixture.key(C::keyLeft, true);
    fixture.key(C::keyLeft, true); // already the oldest
    EXPECT_EQ(fixture.controller->selected(), 3);
    fixture.key(C::keyV); // the hot key while the panel holds the keyboard: older, here at the end
    fixture.key(C::keyRight);
    fixture.key(C::keyV, true); // a held V does not step
    EXPECT_EQ(fixture.controller->selected(), 2);

    // Only this press deletes. The two repeats after it must not, so four shots become three.
    fixture.key(C::keyX);
    fixture.key(C::keyX, true);
    fixture.key(C::keyBackspace, true);
    EXPECT_EQ(fixture.controller->items().size(), 3u) << "holding X deletes one";
    // A code that matches no action.
    fixture.key(-1);
    const QStringList log = fixture.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Key K-1 with Ctrl+Alt+Super [panel]")));
    EXPECT_TRUE(log.contains(QStringLiteral("Key K123 (repeat) with Ctrl+Alt+Super [panel]")));
    EXPECT_TRUE(fixture.controller->isPanelVisible());
    // Escape closes the panel even when it arrives as a repeat.
    fixture.key(C::keyEscape, true);
    EXPECT_FALSE(fixture.controller->isPanelVisible());
    EXPECT_EQ(fixture.log().back(), QStringLiteral("Panel closed: Escape"));
    EXPECT_TRUE(fixture.desktop.trace.empty()) << "nothing was pasted";
}

TEST(ScreenshotHistoryController, AQuickPressPastesTheNewestIntoThePreviousApp)
{
    ControllerFixture fixture(QStringLiteral("quick"), 3);
    // Nothing is held by the time the panel opens, as when the keys were let go before it could
    // appear.
    fixture.held = {};
    fixture.controller->openPanel();
    // The check may already have run when a loaded machine gets here. The offscreen platform
    // cannot grab the keyboard, and the line says so.
    EXPECT_TRUE(fixture.log().contains(QStringLiteral("Panel opened (3 shot(s)), previous app: gedit, key: false")));
    // The controller notices the released keys after openPanel() has returned, so the event loop
    // has to run until the panel closes.
    EXPECT_TRUE(fixture.runUntil([&] { return !fixture.controller->isPanelVisible(); }));
    EXPECT_TRUE(fixture.log().contains(QStringLiteral("Panel closed: paste (Ctrl+Alt+Super released (quick press))")));
    EXPECT_EQ(fixture.pastedPng(), pngBytes(1002)) << "the newest";
    // The paste must go to the application that was in front when the panel opened, the one the
    // fixture's frontmost callback names.
    EXPECT_EQ(fixture.desktop.activated, std::optional(FrontmostApplication { 42, 4242 }));

    // Held down, stepped twice, then released: the third newest.
    fixture.held = panelKeys;
    // The first press opens the panel at index 0, and the next two step to 1 and 2. Index 2 of
    // three shots is pngBytes(1000).
    fixture.controller->hotKeyPressed();
    fixture.controller->hotKeyPressed();
    fixture.controller->hotKeyPressed();
    fixture.run(200);
    EXPECT_TRUE(fixture.controller->isPanelVisible()) << "the keys are still down";
    // Meta is missing here: letting go of one of the three keys is enough to paste.
    fixture.controller->modifiersChanged(Qt::ControlModifier | Qt::AltModifier);
    // The entry must match as a whole, so the earlier "(quick press)" line, still in the list,
    // can't satisfy this.
    EXPECT_TRUE(fixture.log().contains(QStringLiteral("Panel closed: paste (Ctrl+Alt+Super released)")));
    fixture.run(50);
    EXPECT_EQ(fixture.pastedPng(), pngBytes(1000));
}

TEST(ScreenshotHistoryController, NothingToPasteAndAnUnreadablePicture)
{
    ControllerFixture empty(QStringLiteral("empty"));
    empty.controller->openPanel();
    empty.controller->handleKey(C::keyReturn, false);
    EXPECT_EQ(empty.log().back(), QStringLiteral("Panel closed: nothing to paste"));

    ControllerFixture broken(QStringLiteral("broken"), 1);
    // Removes the picture behind the library's back. The item stays listed, so the failure only
    // shows when the paste reads the file.
    QFile::remove(broken.library.folder + QLatin1Char('/') + broken.controller->library().items()[0].file);
    broken.controller->openPanel();
    broken.controller->handleKey(C::keyReturn, false);
    broken.run(20);
    EXPECT_EQ(broken.log().back(), QStringLiteral("Couldn't read ") + broken.controller->library().items()[0].file + QStringLiteral(" for pasting"));
    EXPECT_EQ(broken.beeps, 1);
}

// Deleting the last index, 2 of three shots, leaves indices 0 and 1, so the selection drops to 1.
// Deleting the remaining two closes the panel.
TEST(ScreenshotHistoryController, DeletingKeepsTheSelectionInRange)
{
    ControllerFixture fixture(QStringLiteral("delete"), 3);
    fixture.controller->openPanel();
    fixture.controller->moveSelection(C::Direction::older);
    fixture.controller->moveSelection(C::Direction::older);
    fixture.controller->deleteSelected();
    EXPECT_EQ(fixture.controller->selected(), 1) << "the new last item";
    fixture.controller->deleteSelected();
    fixture.controller->deleteSelected();
    EXPECT_FALSE(fixture.controller->isPanelVisible());
    // The library logs each deletion from its own thread, before or after the panel's line.
    EXPECT_TRUE(fixture.log().contains(QStringLiteral("Panel closed: history empty"))) << fixture.log().join(u'\n').toStdString();
    // Deletion finishes on the library's side later, so it has to settle before its items are
    // counted.
    LibraryFixture::settle(fixture.controller->library());
    EXPECT_TRUE(fixture.controller->library().items().empty());
}

// The new shot becomes index 0 and pushes the selected one from 1 to 2. The selection has to
// follow the shot, not the number.
TEST(ScreenshotHistoryController, ALibraryChangeKeepsTheSelectedShot)
{
    ControllerFixture fixture(QStringLiteral("changed"), 3);
    fixture.controller->openPanel();
    fixture.controller->moveSelection(C::Direction::older);
    // Remembered by file name, since the index is what the import changes.
    const QString file = fixture.controller->selectedItem()->file;
    fixture.library.now = fixture.library.now.addSecs(10);
    fixture.library.import(fixture.controller->library(), pngBytes(77));
    EXPECT_EQ(fixture.controller->items().size(), 4u);
    EXPECT_EQ(fixture.controller->selectedItem()->file, file);
}

TEST(ScreenshotHistoryController, ThumbnailsDecodeOncePerKeyAndGoOnClose)
{
    ControllerFixture fixture(QStringLiteral("thumbs"), 2);
    fixture.controller->openPanel();
    const ScreenshotItem item = fixture.controller->items()[0];
    // The first request starts the decode and returns nothing; the second finds it under way.
    // Neither handles events, so the result can't arrive in between.
    EXPECT_FALSE(fixture.controller->thumbnail(item, C::ImageSize::small));
    EXPECT_FALSE(fixture.controller->thumbnail(item, C::ImageSize::small)) << "still decoding";
    fixture.run(20);
    ASSERT_TRUE(fixture.controller->thumbnail(item, C::ImageSize::small));
    // Cache keys are the file name plus the size, so small and large pictures of one shot are
    // separate entries.
    EXPECT_EQ(fixture.controller->images().count(item.file + QStringLiteral("-small")), 1u);
    EXPECT_EQ(fixture.controller->images().at(item.file + QStringLiteral("-small")).width(), 8) << "never enlarged";

    const ScreenshotItem other = fixture.controller->items()[1];
    EXPECT_FALSE(fixture.controller->thumbnail(other, C::ImageSize::large));
    // Closed before the event loop runs, so the large picture is still on its way when the cache
    // is emptied. Its arrival must not put an entry back.
    fixture.controller->closePanel(QStringLiteral("test"));
    fixture.run(20);
    EXPECT_TRUE(fixture.controller->images().empty()) << "a late result is dropped and the cache emptied";
}

TEST(ScreenshotHistoryController, TheRetentionMenuStoresTheChoice)
{
    ControllerFixture fixture(QStringLiteral("menu"));
    // Preferences are shared by the whole process; without a stored value the menu has to fall
    // back to 1 Day.
    Preferences::shared().remove(QStringLiteral("screenshotHistoryRetention"));
    std::unique_ptr<QMenu> menu(fixture.controller->makeMenuItem());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Clear Screenshot History…"));
    QMenu* keep = menu->actions()[0]->menu();
    ASSERT_TRUE(keep);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Keep History For"));
    auto checked = [](QMenu* m) {
        QStringList titles;
        for (QAction* action : m->actions())
            if (action->isChecked())
                titles << action->text();
        return titles;
    };
    QStringList titles;
    for (QAction* action : keep->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("1 Hour"), QStringLiteral("1 Day"), QStringLiteral("7 Days"),
                          QStringLiteral("30 Days"), QStringLiteral("Until I Clear It") }));
    EXPECT_EQ(checked(keep), QStringList { QStringLiteral("1 Day") });
    keep->actions()[2]->trigger();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("screenshotHistoryRetention")), QStringLiteral("sevenDays"));
    // Comparing the whole list also proves that the earlier choice was unchecked.
    EXPECT_EQ(checked(keep), QStringList { QStringLiteral("7 Days") });
    EXPECT_EQ(fixture.log().back(), QStringLiteral("Keep history for: 7 Days"));
    // A second menu built from scratch shows that the choice is read back from the preferences,
    // not just kept in the first menu's check marks.
    std::unique_ptr<QMenu> rebuilt(fixture.controller->makeMenuItem());
    EXPECT_EQ(checked(rebuilt->actions()[0]->menu()), QStringList { QStringLiteral("7 Days") });

    // The action's data is what gets stored. A value that names no retention period must leave the
    // stored one as it was.
    keep->actions()[0]->setData(QStringLiteral("forever"));
    keep->actions()[0]->trigger();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("screenshotHistoryRetention")), QStringLiteral("sevenDays"));
}

// The wording depends on the count: none gives a plain notice without the destructive flag, one
// uses the singular and two the plural. The fixture answers yes, so the library ends up empty in
// each case.
TEST(ScreenshotHistoryController, TheClearAlertCountsTheShots)
{
    struct Case { int shots; const char* alert; };
    for (const auto& [shots, alert] : std::initializer_list<Case> {
             { 0, "Clear screenshot history?|History is already empty." },
             { 1, "Clear screenshot history?|This deletes Pixoranda's copies of 1 screenshot. Your original files aren't touched. This can't be undone.|destructive" },
             { 2, "Clear screenshot history?|This deletes Pixoranda's copies of 2 screenshots. Your original files aren't touched. This can't be undone.|destructive" } }) {
        ControllerFixture fixture(QStringLiteral("clear-%1").arg(shots), shots);
        fixture.controller->clearHistory();
        EXPECT_EQ(fixture.alerts, QStringList { QString::fromUtf8(alert) });
        LibraryFixture::settle(fixture.controller->library());
        EXPECT_TRUE(fixture.controller->library().items().empty());
    }
}

TEST(ScreenshotHistoryController, CapturesGoToTheLibraryWithTheirNameAndDensity)
{
    ControllerFixture fixture(QStringLiteral("record"));
    Capture capture;
    capture.image = QImage(1600, 900, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(10, 20, 30));
    // 1600 pixels cover 800 points, a density of 2. At 72 dots per inch for one pixel per point,
    // that makes 144.
    capture.rect = { 100, 50, 800, 450 };
    capture.kind = Capture::Kind::area;
    fixture.controller->recordCapture(capture);
    LibraryFixture::settle(fixture.controller->library());
    ASSERT_EQ(fixture.controller->library().items().size(), 1u);
    const ScreenshotItem item = fixture.controller->library().items()[0];
    EXPECT_EQ(item.originalName, QStringLiteral("Pixoranda area capture"));
    QByteArray png = *fixture.controller->library().pngData(item);
    QBuffer buffer(&png);
    // PNG stores density as whole dots per metre, so 144 dpi comes back as 5669 × 0.0254, about
    // 143.99. Hence the tolerance.
    EXPECT_NEAR(QImageReader(&buffer, "png").read().dotsPerMeterX() * 0.0254, 144, 0.5) << "two pixels per point";
}

TEST(ScreenshotHistoryController, TheLogWindowIsMadeOnce)
{
    ControllerFixture fixture(QStringLiteral("log-window"));
    fixture.controller->showLog();
    QWidget* first = fixture.controller->logWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Screenshot History Log"));
    EXPECT_EQ(first->size(), QSize(760, 440));
    // Closing must only hide the window: the same pointer is used again below.
    first->close();
    fixture.controller->showLog();
    EXPECT_EQ(fixture.controller->logWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

// Builds its own services instead of using ControllerFixture, because decoding has to stay off the
// calling thread here. Each round asks for 60 thumbnails, two sizes of 30 shots, and destroys the
// controller straight away.
TEST(ScreenshotHistoryController, GoingAwayWithDecodesInFlightWaitsForThem)
{
    LibraryFixture library(QStringLiteral("in-flight"));
    auto lib = library.open();
    for (int i = 0; i < 30; ++i) {
        library.now = library.now.addSecs(1);
        library.import(*lib, pngBytes(3000 + i, { 400, 300 }));
    }
    HotKeys hotKeys;
    FakePasteDesktop desktop;
    HistoryControllerServices services;
    services.heldModifiers = [] { return panelKeys; };
    services.frontmost = [] { return std::nullopt; };
    services.pasteDesktop = &desktop;
    for (int round = 0; round < 3; ++round) {
        auto controller = std::make_unique<ScreenshotHistoryController>(hotKeys, library.open(), services);
        controller->openPanel();
        for (const ScreenshotItem& item : controller->items()) {
            controller->thumbnail(item, C::ImageSize::small);
            controller->thumbnail(item, C::ImageSize::large);
        }
        controller.reset(); // the library goes with it, while its thumbnails are still being read
        // Gives anything the decodes queued a chance to arrive after the controller is gone.
        QCoreApplication::processEvents();
    }
    // There is no value to compare; getting here without a crash or a hang is the result.
    SUCCEED();
}

TEST(ScreenshotHistoryController, KeysAtOurOtherWindowsAreThePanelsWhileItIsUp)
{
    ControllerFixture fixture(QStringLiteral("app-keys"), 2);
    QLineEdit other;
    // sendEvent() delivers at once and passes the application's event filters first, so the effect
    // can be checked on the next line.
    const auto type = [&](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&other, &press);
    };
    fixture.controller->openPanel();
    EXPECT_TRUE(fixture.controller->isMonitoringKeys());
    type(Qt::Key_Q, QStringLiteral("q"));
    // An arrow key typed into the other window moves the panel's selection from 0 to 1 instead of
    // the text cursor.
    type(Qt::Key_Left, QString());
    EXPECT_EQ(other.text(), QString()) << "swallowed";
    EXPECT_EQ(fixture.controller->selected(), 1);
    EXPECT_TRUE(fixture.log().contains(QStringLiteral("Key Q with no modifiers [app]")));
    type(Qt::Key_Escape, QString());
    EXPECT_EQ(fixture.log().back(), QStringLiteral("Panel closed: Escape"));
    EXPECT_FALSE(fixture.controller->isMonitoringKeys());
    type(Qt::Key_Q, QStringLiteral("q"));
    EXPECT_EQ(other.text(), QStringLiteral("q")) << "once the panel is down the window has its keys again";
}
