/*
 * Drives the paste service against a fake desktop and checks the order of what it does there, what
 * the clipboard holds at the end and what the log says. A paste reads the user's clipboard, writes
 * the screenshot over it, waits for the target window and for held keys, sends Ctrl+V and later
 * puts the old contents back. The fake records these actions as words in its trace, which the
 * tests compare whole, so an extra, missing or swapped step fails. Later steps run from timers, so
 * a test has to turn the event loop before it looks at them.
 */
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotPasteService.h"
#include "support/FakePasteDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace std::chrono_literals;

namespace {

using FakeDesktop = test::FakePasteDesktop;

struct PasteFixture {
    PasteFixture() : log(std::nullopt), service(desktop, log)
    {
        // Short enough to keep the tests quick, yet apart from each other: with the restore due
        // 150 ms after a paste, a test can still look at the state between Ctrl+V and the restore.
        service.restoreDelay = 150ms;
        service.pollInterval = 5ms;
        service.longestWait = 80ms;
        desktop.clipboard = { { QStringLiteral("text/plain"), "mine" } };
    }
    QStringList messages() const
    {
        // Entries keep the log's order, so back() is the latest message and [0] the first.
        QStringList list;
        for (const auto& entry : log.entries())
            list << entry.message;
        return list;
    }
    // Turns the event loop until the condition holds; the waits are timers, and a loaded machine
    // may take its time.
    bool runUntil(const std::function<bool()>& done, int milliseconds = 5000)
    {
        const QDeadlineTimer deadline(milliseconds);
        // The condition is tested before events are handled, so one that already holds returns at
        // once without running a timer.
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more, so a condition met in the last turn before the deadline still counts.
        return done();
    }
    // The order of these three matters: the service is built on references to the desktop and the
    // log. It must come last so that it is destroyed first, since its destruction can still put a
    // clipboard back through the desktop.
    FakeDesktop desktop;
    ScreenshotHistoryLog log;
    ScreenshotPasteService service;
};

// The target most tests paste to; the log messages expected for it call it gedit. Where the fake's
// front application is set to something else, such as { 7, 7 }, the service has to activate this
// one first.
const FrontmostApplication editor { 42, 4242 };

}

TEST(ScreenshotPasteService, PastesThenGivesTheUsersClipboardBackEvenAfterTwoPastes)
{
    PasteFixture fixture;
    fixture.desktop.front = editor;
    // The log counts whole kilobytes, rounded down: 3000 / 1024 gives 2 KB here, and the 10 bytes
    // of the second paste give 0 KB.
    fixture.service.paste(QByteArray(3000, 'p'), editor);
    // Checked without turning the event loop: with the target in front and no key down, paste()
    // has sent Ctrl+V by the time it returns.
    EXPECT_EQ(fixture.desktop.trace, (std::vector<std::string> { "write", "ctrl+v" })) << "no wait when nothing is held";
    // The first paste's restore is still pending here. It has to run before the second write, or
    // the second paste would save the first screenshot as the user's clipboard and "mine" would be
    // lost.
    fixture.service.paste(QByteArray(10, 'q'), editor);
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.desktop.trace.size() == 6; }));
    EXPECT_EQ(fixture.desktop.trace, (std::vector<std::string> { "write", "ctrl+v", "restore", "write", "ctrl+v", "restore" }));
    EXPECT_EQ(fixture.desktop.clipboard, (PasteDesktop::Snapshot { { QStringLiteral("text/plain"), "mine" } }));
    EXPECT_EQ(fixture.messages(), (QStringList { QStringLiteral("Clipboard: PNG 2 KB written; saved 1 old item(s) [text/plain]"),
                                      QStringLiteral("Ctrl+V sent to gedit"), QStringLiteral("Old clipboard restored (1 item(s))"),
                                      QStringLiteral("Clipboard: PNG 0 KB written; saved 1 old item(s) [text/plain]"),
                                      QStringLiteral("Ctrl+V sent to gedit"), QStringLiteral("Old clipboard restored (1 item(s))") }));
    EXPECT_FALSE(fixture.service.hasPendingRestore());
}

TEST(ScreenshotPasteService, ACopyMeanwhileIsKeptAndEveryTypeComesBack)
{
    PasteFixture fixture;
    // Four formats of one copy count as one old item in the log, which lists their names in
    // alphabetical order. The clipboard itself must come back in the order given here.
    const PasteDesktop::Snapshot several { { QStringLiteral("text/plain"), "a" }, { QStringLiteral("text/html"), "<b>a</b>" },
        { QStringLiteral("image/png"), "png" }, { QStringLiteral("text/plain;charset=utf-8"), "a" } };
    fixture.desktop.clipboard = several;
    // Without a target nothing is activated: the keys go to whatever is in front, and the log says
    // "front app" for want of a name.
    fixture.service.paste("shot", std::nullopt);
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.service.hasPendingRestore(); }));
    EXPECT_EQ(fixture.desktop.clipboard, several);
    EXPECT_EQ(fixture.messages()[0], QStringLiteral("Clipboard: PNG 0 KB written; saved 1 old item(s) [image/png, text/html, text/plain, text/plain;charset=utf-8]"));
    EXPECT_EQ(fixture.messages()[1], QStringLiteral("Ctrl+V sent to front app"));

    // Whether or not the change count has heard of the other copy yet.
    for (const bool heard : { true, false }) {
        fixture.service.paste("shot", std::nullopt);
        // The other copy has to land after the screenshot was written and before the restore is
        // due; only then does the service have to choose between the two.
        ASSERT_TRUE(fixture.runUntil([&] { return fixture.service.hasPendingRestore(); }));
        const QString newer = heard ? QStringLiteral("newer") : QStringLiteral("newer, unheard");
        if (heard)
            fixture.desktop.copyElsewhere(newer);
        else
            fixture.desktop.copyElsewhereUnheard(newer);
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.service.hasPendingRestore(); }));
        // The newer text must survive in both cases, so the change count alone can't decide
        // whether to restore: in the unheard case it has not moved yet.
        EXPECT_EQ(fixture.desktop.clipboard, (PasteDesktop::Snapshot { { QStringLiteral("text/plain"), newer.toUtf8() } })) << heard;
        EXPECT_EQ(fixture.messages().back(), QStringLiteral("Something else was copied meanwhile: old clipboard NOT restored")) << heard;
    }
}

TEST(ScreenshotPasteService, WithoutKeysOrTargetTheShotStaysOnTheClipboard)
{
    // The first case has no "activate" in its trace: when keys can't be sent, the service gives up
    // before it brings the target forward. In both cases the screenshot stays, since the user is
    // told to paste it by hand.
    struct Case { bool keys; bool activationWorks; std::vector<std::string> trace; const char* warning; };
    for (const auto& [keys, activationWorks, trace, warning] : std::initializer_list<Case> {
             { false, true, { "write", "beep" },
                 "Can't send keys (no XTEST extension): screenshot left on the clipboard, press Ctrl+V yourself. Old clipboard not restored." },
             { true, false, { "write", "activate", "beep" },
                 "gedit didn't come to the front: screenshot left on the clipboard, press Ctrl+V yourself." } }) {
        PasteFixture fixture;
        fixture.desktop.keys = keys;
        fixture.desktop.activationWorks = activationWorks;
        fixture.desktop.front = FrontmostApplication { 7, 7 };
        fixture.service.paste("shot", editor);
        // back() needs a trace that isn't empty, which holds because paste() has already written
        // the screenshot. The result is not checked here: after a timeout the comparison below
        // fails and shows the trace.
        fixture.runUntil([&] { return fixture.desktop.trace.back() == "beep"; });
        EXPECT_EQ(fixture.desktop.trace, trace) << warning;
        EXPECT_EQ(fixture.desktop.clipboard.front().first, QStringLiteral("image/png")) << warning;
        EXPECT_EQ(fixture.messages().back(), QLatin1String(warning));
        EXPECT_FALSE(fixture.service.hasPendingRestore());
    }
}

TEST(ScreenshotPasteService, ModifiersHeldTooLongAreReleasedBeforeCtrlV)
{
    PasteFixture fixture;
    fixture.service.longestWait = 400ms;
    // Never cleared in this part, so the wait can end only by running out, and "release" has to
    // come before "ctrl+v". Otherwise the target would get Ctrl+Alt+Super+V.
    fixture.desktop.held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    fixture.desktop.front = FrontmostApplication { 7, 7 };
    fixture.service.paste("shot", editor); // not in front yet: activated, then awaited
    EXPECT_EQ(fixture.desktop.trace, (std::vector<std::string> { "write", "activate" })) << "still waiting for the keys to come up";
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.desktop.trace.size() == 5; }));
    EXPECT_EQ(fixture.desktop.trace, (std::vector<std::string> { "write", "activate", "release", "ctrl+v", "restore" }));

    // A quick press may let the modifiers go first: Ctrl+V waits for the V too, since X drops a
    // synthetic press of a key that is down; one held too long is let up first.
    PasteFixture quick;
    quick.desktop.pasteKeyHeld = true;
    quick.service.paste("shot", std::nullopt);
    EXPECT_EQ(quick.desktop.trace, (std::vector<std::string> { "write" }));
    // Let go before the event loop has turned, so the next look at the key finds it up and no
    // "release v" may appear in the trace.
    quick.desktop.pasteKeyHeld = false;
    ASSERT_TRUE(quick.runUntil([&] { return quick.desktop.trace.size() == 2; }));
    EXPECT_EQ(quick.desktop.trace, (std::vector<std::string> { "write", "ctrl+v" }));
    PasteFixture stuck;
    stuck.service.longestWait = 100ms;
    stuck.desktop.pasteKeyHeld = true;
    stuck.service.paste("shot", std::nullopt);
    ASSERT_TRUE(stuck.runUntil([&] { return stuck.desktop.trace.size() == 3; }));
    EXPECT_EQ(stuck.desktop.trace, (std::vector<std::string> { "write", "release v", "ctrl+v" }));

    // Our own process is never activated or awaited; a failed restore says so.
    PasteFixture own;
    // The fake still records "restore" when it fails, so the trace shows the attempt and only the
    // log shows the outcome. A failed restore also ends the pending state; it is not left waiting.
    own.desktop.restoreWorks = false;
    own.service.paste("shot", FrontmostApplication { 1, 1 });
    ASSERT_TRUE(own.runUntil([&] { return !own.service.hasPendingRestore(); }));
    EXPECT_EQ(own.desktop.trace, (std::vector<std::string> { "write", "ctrl+v", "restore" }));
    EXPECT_EQ(own.messages().back(), QStringLiteral("Couldn't restore the old clipboard"));
}

TEST(ScreenshotPasteService, NothingIsWrittenBeforeTheClipboardIsCopiedAndTheLatestPickIsPasted)
{
    PasteFixture fixture;
    // Snapshots now stay unanswered until answerSnapshot() is called, which lets a test act while
    // the clipboard is being read.
    fixture.desktop.snapshotsWait = true;
    fixture.service.paste("first", editor);
    // Replaces the waiting paste as a whole, the target as well as the picture: the editor asked
    // for first is not activated, and a single answer is enough to send the one paste.
    fixture.service.paste("second", std::nullopt);
    EXPECT_TRUE(fixture.service.isTakingSnapshot());
    EXPECT_TRUE(fixture.desktop.trace.empty()) << "the user's clipboard is still being copied";

    fixture.desktop.answerSnapshot();
    EXPECT_FALSE(fixture.service.isTakingSnapshot());
    EXPECT_EQ(fixture.desktop.trace, (std::vector<std::string> { "write", "ctrl+v" })) << "one paste, to the front app";
    EXPECT_EQ(fixture.desktop.written.front().second, "second");
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.service.hasPendingRestore(); }));
    EXPECT_EQ(fixture.desktop.clipboard, (PasteDesktop::Snapshot { { QStringLiteral("text/plain"), "mine" } }));
}

// What the user copies while their clipboard is being read is their clipboard from then on: it is
// read again, and the restore gives it back rather than the one before. A clipboard that keeps
// changing is left alone.
TEST(ScreenshotPasteService, ACopyMadeWhileTheClipboardIsReadIsTheOneThatComesBack)
{
    // One overtaken read is followed by another that succeeds; after three the service gives up.
    // Its trace is then empty: nothing was written, so there is nothing to restore and the user's
    // last copy is still in place.
    struct Case { const char* name; int copiesMeanwhile; std::vector<std::string> trace; const char* message; };
    for (const auto& [name, copiesMeanwhile, trace, message] : std::initializer_list<Case> {
             { "one copy", 1, { "write", "ctrl+v", "restore" }, "Old clipboard restored (1 item(s))" },
             { "a copy during every read", 3, {}, "The clipboard kept changing while it was copied: screenshot not pasted" } }) {
        SCOPED_TRACE(name);
        PasteFixture fixture;
        fixture.desktop.snapshotsWait = true;
        fixture.service.paste("shot", std::nullopt);
        QString latest;
        for (int copy = 1; copy <= copiesMeanwhile; ++copy) {
            latest = QStringLiteral("copied meanwhile %1").arg(copy);
            // The copy must come before the answer, so that the answer is already out of date when
            // the service gets it.
            fixture.desktop.copyElsewhere(latest);
            fixture.desktop.answerSnapshot(); // what the clipboard held before the copy
            EXPECT_TRUE(fixture.desktop.trace.empty()) << "written over the user's copy";
        }
        // After one copy the service is reading again and needs this answer to go on. After three
        // it may have given up, with no snapshot left to answer.
        if (fixture.desktop.pendingSnapshot)
            fixture.desktop.answerSnapshot();
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.service.isTakingSnapshot() && !fixture.service.hasPendingRestore(); }));
        EXPECT_EQ(fixture.desktop.trace, trace);
        EXPECT_EQ(fixture.desktop.clipboard, (PasteDesktop::Snapshot { { QStringLiteral("text/plain"), latest.toUtf8() } }));
        EXPECT_EQ(fixture.messages().back(), QLatin1String(message));
    }
}

// Only what was read whole comes back, and the log says what did not; a clipboard of which
// nothing was read whole is not emptied over the screenshot, while an empty one stays empty.
TEST(ScreenshotPasteService, OnlyFormatsReadWholeComeBackAndTheLogNamesTheOthers)
{
    const PasteDesktop::Snapshot text { { QStringLiteral("text/plain"), "mine" } };
    // formats is what gets read whole; tooLarge and late name formats that were offered but not
    // read. The last two cases differ only in late: both read nothing, but a clipboard that
    // offered nothing is restored as empty, while one that was merely unreadable leaves the
    // screenshot where it is.
    struct Case { PasteDesktop::Snapshot formats; QStringList tooLarge; QStringList late; bool restored; const char* message; };
    for (const auto& [formats, tooLarge, late, restored, message] : std::initializer_list<Case> {
             { text, { QStringLiteral("image/bmp") }, { QStringLiteral("text/html") }, true,
                 "Old clipboard partly restored (1 item(s)); left out: image/bmp (too large), text/html (not sent in time)" },
             { {}, {}, { QStringLiteral("image/png"), QStringLiteral("text/plain") }, false,
                 "Old clipboard NOT restored: none of it was read whole; left out: image/png (not sent in time), text/plain (not sent in time)" },
             { {}, {}, {}, true, "Old clipboard restored (0 item(s))" } }) {
        SCOPED_TRACE(message);
        PasteFixture fixture;
        fixture.desktop.clipboard = formats;
        fixture.desktop.tooLarge = tooLarge;
        fixture.desktop.late = late;
        fixture.service.paste("shot", std::nullopt);
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.service.hasPendingRestore(); }));
        // Without a restore the trace ends at the paste itself, and the clipboard still holds
        // exactly what the service wrote.
        EXPECT_EQ(fixture.desktop.trace.back(), restored ? "restore" : "ctrl+v");
        EXPECT_EQ(fixture.desktop.clipboard, restored ? formats : fixture.desktop.written);
        EXPECT_EQ(fixture.messages().back(), QLatin1String(message));
    }
}

// At quit the user's own clipboard is the one left for a clipboard manager to take over, whether
// the service is told to finish or simply destroyed: a paste sent gets its restore at once, and a
// paste still waiting for the keys to come up is not sent, its saved clipboard put back.
TEST(ScreenshotPasteService, AQuitGivesTheUsersClipboardBackAtOnce)
{
    struct Case {
        const char* name;
        bool sent;      // Ctrl+V went out, the restore is pending; else the panel's keys are still held
        bool destroyed; // the service goes; else it is told to finish
        std::vector<std::string> trace;
    };
    for (const auto& [name, sent, destroyed, trace] : std::initializer_list<Case> {
             { "sent, told to finish", true, false, { "write", "ctrl+v", "restore" } },
             { "sent, destroyed", true, true, { "write", "ctrl+v", "restore" } },
             { "not sent yet, told to finish", false, false, { "write", "restore" } },
             { "not sent yet, destroyed", false, true, { "write", "restore" } },
         }) {
        // Built by hand rather than with PasteFixture, because the service has to go in the middle
        // of the test while the desktop and the log live on to be examined.
        FakeDesktop desktop;
        desktop.clipboard = { { QStringLiteral("text/plain"), "mine" } };
        if (!sent)
            desktop.held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        ScreenshotHistoryLog log(std::nullopt);
        auto service = std::make_unique<ScreenshotPasteService>(desktop, log);
        // Both waits are far longer than the test runs, so a restore seen below can only come from
        // finishing or destroying the service, not from a timer.
        service->restoreDelay = 60s;
        service->longestWait = 60s;
        service->paste("shot", std::nullopt);
        // A paste is in exactly one of two states here: waiting for the keys, or sent with its
        // restore pending. With no key held it is sent within paste(), so no event loop is needed.
        EXPECT_EQ(service->hasPendingRestore(), sent) << name;
        EXPECT_EQ(service->isWaitingToSend(), !sent) << name;
        if (destroyed)
            service.reset();
        else
            service->finishPending();
        EXPECT_EQ(desktop.trace, trace) << name;
        EXPECT_EQ(desktop.clipboard, (PasteDesktop::Snapshot { { QStringLiteral("text/plain"), "mine" } })) << name;
        // Empty in the destroyed cases, where only the desktop is left to look at.
        if (service) {
            EXPECT_FALSE(service->hasPendingRestore()) << name;
            EXPECT_FALSE(service->isWaitingToSend()) << name;
            // Nothing of the paste runs later.
            desktop.held = {};
            QThread::msleep(20);
            QCoreApplication::processEvents();
            EXPECT_EQ(desktop.trace, trace) << name;
        }
    }
}
