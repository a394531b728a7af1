#include "platform/X11HotKeyGrabber.h"

#include "platform/X11Connection.h"
#include "platform/X11Keymap.h"

#include <QCoreApplication>
#include <algorithm>

namespace pixoranda {

namespace {

constexpr uint16_t modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
// Longer than the delay before the first repeat (660 ms by default) and any gap between repeats.
constexpr uint32_t repeatWindowMs = 1500;

std::vector<uint16_t> lockVariants(uint16_t numLock)
{
    std::vector<uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
    if (numLock != 0) {
        variants.push_back(numLock);
        variants.push_back(uint16_t(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

}

X11HotKeyGrabber::X11HotKeyGrabber()
{
    if (auto* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

X11HotKeyGrabber::~X11HotKeyGrabber()
{
    for (const Grab& grab : m_grabs)
        release(grab);
    if (xcb_connection_t* connection = X11Connection::connection())
        xcb_flush(connection);
    if (auto* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

std::expected<void, X11HotKeyGrabber::GrabError> X11HotKeyGrabber::grab(
    uint32_t keySymbol, Qt::KeyboardModifiers modifiers, std::function<void()> onPress)
{
    xcb_connection_t* connection = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!connection || root == XCB_WINDOW_NONE)
        return std::unexpected(GrabError::noDisplay);

    // The server's key map, read once per grab: keyboards and layouts can change while we run.
    const X11Keymap keymap(connection);
    const std::vector<uint8_t> keyCodes = keymap.keyCodes(keySymbol);
    const std::optional<uint16_t> bits = keymap.modifierBits(modifiers);
    if (keyCodes.empty() || !bits)
        return std::unexpected(GrabError::keyNotOnKeyboard);
    const uint16_t mask = *bits;
    const uint16_t numLock = keymap.modifierMask({ KeySymbol::numLock });

    Grab grab { keyCodes.front(), mask, uint16_t(numLock | XCB_MOD_MASK_LOCK), std::move(onPress) };
    const bool ours = std::ranges::any_of(
        m_grabs, [&](const Grab& held) { return held.keyCode == grab.keyCode && held.modifiers == grab.modifiers; });
    if (ours)
        return std::unexpected(GrabError::taken);

    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t locks : lockVariants(numLock))
        cookies.push_back(xcb_grab_key_checked(connection, 0, root, uint16_t(mask | locks), grab.keyCode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        refused = refused || error != nullptr;
    }
    if (refused) {
        // A variant someone else holds makes the whole combination unusable; drop the rest.
        release(grab);
        xcb_flush(connection);
        return std::unexpected(GrabError::taken);
    }
    m_grabs.push_back(std::move(grab));
    return {};
}

void X11HotKeyGrabber::release(const Grab& grab) const
{
    xcb_connection_t* connection = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!connection || root == XCB_WINDOW_NONE)
        return;
    const uint16_t numLock = uint16_t(grab.ignoredLocks & ~XCB_MOD_MASK_LOCK);
    for (uint16_t locks : lockVariants(numLock))
        xcb_ungrab_key(connection, grab.keyCode, root, uint16_t(grab.modifiers | locks));
}

bool X11HotKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        // Wherever it arrives (a window of ours may have taken the keyboard meanwhile), and with or
        // without the modifiers still down, a release of the key ends the hold.
        for (Grab& grab : m_grabs)
            if (press->detail == grab.keyCode) {
                grab.held = false;
                grab.releasedAt = press->time;
            }
        return false;
    }
    if (press->event != X11Connection::rootWindow())
        return false;
    for (Grab& grab : m_grabs) {
        const uint16_t state = uint16_t(press->state & modifierBits & ~grab.ignoredLocks);
        if (press->detail != grab.keyCode || state != grab.modifiers)
            continue;
        // A release that never reached us must not leave the combination dead: a hold is only
        // believed while presses keep coming at the repeat rate.
        const bool repeated = (grab.held && uint32_t(press->time - grab.pressedAt) < repeatWindowMs)
            || (grab.releasedAt != 0 && press->time == grab.releasedAt);
        grab.held = true;
        grab.pressedAt = press->time;
        if (repeated)
            return true;
        // The callback may register more keys, which can move m_grabs.
        const std::function<void()> onPress = grab.onPress;
        if (onPress)
            onPress();
        return true;
    }
    return false;
}

}
