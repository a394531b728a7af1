#pragma once
#include <QAbstractNativeEventFilter>
#include <Qt>
#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

namespace pixoranda {

// System-wide key combinations on X11. Each combination is a passive grab on the root window,
// taken once for every lock-key variant (neither, Num Lock, Caps Lock, both): the server matches
// the modifier state exactly, so without the variants nothing arrives while Num Lock is on. The
// modifier bits of Alt, Super and Num Lock are looked up in the server's keymap. Grabs go through
// Qt's own connection, so presses arrive in Qt's event stream and reach the callbacks on the GUI
// thread through this native event filter.
class X11HotKeyGrabber final : public QAbstractNativeEventFilter {
public:
    enum class GrabError {
        noDisplay,        // X is not available
        keyNotOnKeyboard, // the keymap has no key or modifier for the combination
        taken,            // another client (or this grabber) already holds the combination
    };

    X11HotKeyGrabber();           // installs the event filter
    ~X11HotKeyGrabber() override; // releases every grab and removes the filter
    X11HotKeyGrabber(const X11HotKeyGrabber&) = delete;
    X11HotKeyGrabber& operator=(const X11HotKeyGrabber&) = delete;

    // keySymbol is an X key symbol (the "3" key is 0x33, "v" 0x76); modifiers may hold Control,
    // Alt, Meta (the Super key) and Shift. Nothing is left grabbed when this fails.
    std::expected<void, GrabError> grab(uint32_t keySymbol, Qt::KeyboardModifiers modifiers,
        std::function<void()> onPress);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        uint8_t keyCode;
        uint16_t modifiers;   // X modifier bits without the lock keys
        uint16_t ignoredLocks; // Caps Lock and Num Lock bits, stripped before matching
        std::function<void()> onPress;
        // Key repeat while the combination is held: a press soon after the last one while the key
        // is down, or one with the time of the release just before it (the server's repeat pairs
        // without detectable repeat). Server times, in milliseconds.
        bool held = false;
        uint32_t pressedAt = 0;
        uint32_t releasedAt = 0;
    };
    void release(const Grab& grab) const;

    std::vector<Grab> m_grabs;
};

}
