/*
 * Registers hot keys on a real X server and checks which actions run when another client presses
 * the keys. A test registers its actions, sends a combination with press, and lets expectCount run
 * the event loop until the action's counter gets there. The tests share one display, so each has
 * to leave it as it was: a HotKeys object gives up its keys when it ends, and LocksOffAfterwards
 * resets the lock keys.
 */
#include "platform/HotKeys.h"
#include "platform/X11Connection.h"
#include "support/StderrCapture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

using namespace pixoranda;

namespace {

// The tests press this set as ctrl+alt+super, so command stands for the Super key.
constexpr uint32_t superModifiers = HotKeys::control | HotKeys::option | HotKeys::command;

// Presses keys as a real keyboard would, from another X client (XTest).
void press(const QString& keys)
{
    // A failure here ends only this helper, not the test that called it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0) << keys.toStdString();
}

// Waits until the count reaches the value, then a little longer to see that it stays there.
void expectCount(const int& count, int expected)
{
    (void)QTest::qWaitFor([&] { return count >= expected; }, 3000);
    // When the expected count is already reached, the wait above ends at once, and this is all the
    // time an unwanted run has to show up.
    QTest::qWait(100);
    EXPECT_EQ(count, expected);
}

// Searches what "xset q" prints, so the name must be spelled as it is there. No output counts as
// off.
bool lockIsOn(const QString& name)
{
    QProcess xset;
    xset.start(QStringLiteral("xset"), { QStringLiteral("q") });
    xset.waitForFinished(5000);
    const QRegularExpression on(name + QStringLiteral(":\\s+on"));
    return QString::fromUtf8(xset.readAllStandardOutput()).contains(on);
}

// Leaves both lock keys off for the tests that follow on the same display, also when one fails.
struct LocksOffAfterwards {
    ~LocksOffAfterwards()
    {
        // The key toggles the lock, so it is pressed only when the lock is on.
        if (lockIsOn(QStringLiteral("Num Lock")))
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Num_Lock") });
        if (lockIsOn(QStringLiteral("Caps Lock")))
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Caps_Lock") });
    }
};

}

TEST(HotKeysX11, IdentifiersOneTwoThreeShareOneHandlerAndEachKeyRunsItsAction)
{
    test::StderrCapture log;
    int display = 0, area = 0, history = 0;
    HotKeys hotKeys;
    hotKeys.registerHotKeys({ { 20, superModifiers, [&] { ++display; } }, { 21, superModifiers, [&] { ++area; } } });
    ASSERT_TRUE(hotKeys.hasHandler());
    hotKeys.registerHotKeys({ { 9, superModifiers, [&] { ++history; } } });
    EXPECT_TRUE(log.lines(QStringLiteral("Corvatile: ")).isEmpty());
    EXPECT_EQ(hotKeys.registeredIDs(), (std::vector<uint32_t> { 1, 2, 3 }));

    // Runs the action by its identifier, without a key press. The press further down therefore
    // brings the count to 2.
    hotKeys.runAction(3);
    EXPECT_EQ(history, 1);
    press(QStringLiteral("ctrl+alt+super+3"));
    expectCount(display, 1);
    press(QStringLiteral("ctrl+alt+super+4"));
    expectCount(area, 1);
    press(QStringLiteral("ctrl+alt+super+v"));
    expectCount(history, 2);
    // Other combinations of the same keys are left to other applications.
    press(QStringLiteral("ctrl+alt+3"));
    press(QStringLiteral("ctrl+alt+super+shift+3"));
    expectCount(display, 1);
}

TEST(HotKeysX11, ACombinationPressedWithNumLockOrCapsLockOnStillRuns)
{
    int display = 0;
    HotKeys hotKeys;
    hotKeys.registerHotKeys({ { 20, superModifiers, [&] { ++display; } } });
    ASSERT_EQ(hotKeys.registeredIDs().size(), 1u);

    const LocksOffAfterwards restore;
    ASSERT_FALSE(lockIsOn(QStringLiteral("Num Lock")));
    press(QStringLiteral("Num_Lock"));
    ASSERT_TRUE(lockIsOn(QStringLiteral("Num Lock")));
    press(QStringLiteral("ctrl+alt+super+3"));
    expectCount(display, 1);
    // Num Lock is still on, so the next combination is pressed with both locks on, and the one
    // after that with Caps Lock alone.
    press(QStringLiteral("Caps_Lock"));
    press(QStringLiteral("ctrl+alt+super+3"));
    expectCount(display, 2);
    press(QStringLiteral("Num_Lock"));
    press(QStringLiteral("ctrl+alt+super+3"));
    expectCount(display, 3);
    press(QStringLiteral("Caps_Lock"));
    EXPECT_FALSE(lockIsOn(QStringLiteral("Num Lock")));
    EXPECT_FALSE(lockIsOn(QStringLiteral("Caps Lock")));
}

TEST(HotKeysX11, ACombinationAnotherClientHoldsFailsAloneAndTheOthersWork)
{
    // Another X client grabs Ctrl+Alt+Super+3 first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    const XcbReply<xcb_keycode_t> three(xcb_key_symbols_get_keycode(symbols, '3'));
    xcb_key_symbols_free(symbols);
    ASSERT_TRUE(three);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // Grabs the combination with exactly these modifiers and no lock bits. That alone is enough to
    // make the registration of key 20 below fail.
    const auto cookie = xcb_grab_key_checked(other, 0, root,
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4, three.get()[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's answer, so the grab is in place before HotKeys asks for the same key.
    // Null means no error.
    ASSERT_EQ(XcbReply<xcb_generic_error_t>(xcb_request_check(other, cookie)), nullptr);

    test::StderrCapture log;
    int display = 0, area = 0, duplicate = 0, unknown = 0;
    {
        // The registry ends with this block, which frees key 21 for the second registry below.
        HotKeys hotKeys;
        // Identifiers go by position: 1 fails as the other client holds the key, 2 succeeds, 3
        // repeats the combination of 2, and 4 names a key position without a key. So only 2 is
        // registered and 5 comes next.
        hotKeys.registerHotKeys({ { 20, superModifiers, [&] { ++display; } }, { 21, superModifiers, [&] { ++area; } },
            { 21, superModifiers, [&] { ++duplicate; } }, { 999, superModifiers, [&] { ++unknown; } } });
        EXPECT_EQ(log.lines(QStringLiteral("Corvatile: ")),
            (QStringList {
                QStringLiteral("Corvatile: couldn't register hot key 20; another app may be using it."),
                QStringLiteral("Corvatile: couldn't register hot key 21; another app may be using it."),
                QStringLiteral("Corvatile: couldn't register hot key 999; another app may be using it."),
            }));
        EXPECT_EQ(hotKeys.registeredIDs(), (std::vector<uint32_t> { 2 }));
        EXPECT_EQ(hotKeys.nextID(), 5u);

        press(QStringLiteral("ctrl+alt+super+4"));
        expectCount(area, 1);
        press(QStringLiteral("ctrl+alt+super+3"));
        expectCount(display, 0);
        // The action of a failed registration can't be run by its identifier either.
        hotKeys.runAction(1);
        EXPECT_EQ(display, 0);
        EXPECT_EQ(duplicate, 0);
    }
    // Let go and wait for the server to have done so: a disconnect alone is processed whenever
    // the server gets to it, possibly after our next grab.
    xcb_ungrab_key(other, three.get()[0], root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    // The server handles a client's requests in order, so a reply to this one shows that the
    // ungrab before it is done.
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);

    // The failed registration left none of its variants behind, and a destroyed registry lets go.
    HotKeys again;
    again.registerHotKeys({ { 20, superModifiers, [&] { ++display; } }, { 21, superModifiers, [&] { ++area; } } });
    // A new registry counts from 1 again. Both keys succeed only if the other client and the first
    // registry have let go of them.
    EXPECT_EQ(again.registeredIDs(), (std::vector<uint32_t> { 1, 2 }));
}

TEST(HotKeysX11, AHeldCombinationRunsItsActionOncePerPress)
{
    int display = 0;
    HotKeys hotKeys;
    hotKeys.registerHotKeys({ { 20, superModifiers, [&] { ++display; } } });
    ASSERT_EQ(hotKeys.registeredIDs(), (std::vector<uint32_t> { 1 }));
    // Held long enough for the server's key repeat to start (660 ms by default, then 25 per second).
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+3") }), 0);
    // Leaves 1200 - 660 = 540 ms of repeating, about 13 repeats at one every 40 ms, none of which
    // may raise the count.
    QTest::qWait(1200);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+3") }), 0);
    expectCount(display, 1);
    // The release ended the first press, so this one counts anew.
    press(QStringLiteral("ctrl+alt+super+3"));
    expectCount(display, 2);
}
