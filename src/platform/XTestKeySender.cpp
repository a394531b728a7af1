/*
 * Sends synthetic key presses and releases through the XTEST extension and reads which keys and
 * modifiers are down. The sending functions get their connection from xtestConnection and do
 * nothing without the extension, while the reading ones need only a connection. Key symbols become
 * key codes through an X11Keymap made for each call. Fake events are merely queued by fakeKey, so
 * each sending function flushes once at its end.
 */
#include "platform/XTestKeySender.h"

#include "platform/X11Connection.h"
#include "platform/X11Keymap.h"

#include <optional>
#include <vector>
#include <xcb/xtest.h>

namespace pixoranda::XTestKeySender {

namespace {

xcb_connection_t* xtestConnection()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return nullptr;
    // The extension data is cached by xcb and belongs to the connection, so it must not be freed
    // here.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present ? connection : nullptr;
}

void fakeKey(xcb_connection_t* connection, uint8_t type, uint8_t keyCode)
{
    xcb_test_fake_input(connection, type, keyCode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

// One key for each modifier of the stroke, the left-hand one where the keyboard has both.
// None when the keyboard lacks one of them.
std::optional<std::vector<uint8_t>> modifierKeys(const X11Keymap& keymap, Qt::KeyboardModifiers modifiers)
{
    struct Modifier {
        Qt::KeyboardModifier qtModifier;
        uint32_t left, right;
    };
    // This is also the order in which postKeyStroke presses the modifiers: Control, Alt, Meta,
    // Shift.
    static constexpr Modifier order[] = {
        { Qt::ControlModifier, KeySymbol::controlL, KeySymbol::controlR },
        { Qt::AltModifier, KeySymbol::altL, KeySymbol::altR },
        { Qt::MetaModifier, KeySymbol::superL, KeySymbol::superR },
        { Qt::ShiftModifier, KeySymbol::shiftL, KeySymbol::shiftR },
    };
    std::vector<uint8_t> keys;
    for (const Modifier& modifier : order) {
        if (!(modifiers & modifier.qtModifier))
            continue;
        std::vector<uint8_t> codes = keymap.keyCodes(modifier.left);
        if (codes.empty())
            codes = keymap.keyCodes(modifier.right);
        // One missing modifier rejects the whole stroke, since sending the rest would trigger a
        // different shortcut.
        if (codes.empty())
            return std::nullopt;
        keys.push_back(codes.front());
    }
    return keys;
}

bool isDown(const xcb_query_keymap_reply_t& keys, uint8_t keyCode)
{
    // The server reports 256 keys as one bit each in 32 bytes: key code 38 is bit 6 of byte 4.
    return keys.keys[keyCode / 8] & (1u << (keyCode % 8));
}

}

bool isAvailable()
{
    return xtestConnection() != nullptr;
}

bool postKeyStroke(uint32_t keySymbol, Qt::KeyboardModifiers modifiers)
{
    xcb_connection_t* connection = xtestConnection();
    if (!connection)
        return false;
    const X11Keymap keymap(connection);
    const std::vector<uint8_t> keyCodes = keymap.keyCodes(keySymbol);
    const std::optional<std::vector<uint8_t>> modifierCodes = modifierKeys(keymap, modifiers);
    // All lookups come before the first fake press, so a failure leaves no key pressed. No
    // modifier is added for a symbol that needs one; the caller has to name Shift itself.
    if (keyCodes.empty() || !modifierCodes)
        return false;
    for (uint8_t code : *modifierCodes)
        fakeKey(connection, XCB_KEY_PRESS, code);
    fakeKey(connection, XCB_KEY_PRESS, keyCodes.front());
    fakeKey(connection, XCB_KEY_RELEASE, keyCodes.front());
    // Modifiers go up in reverse, so they enclose the key: Control down, Shift down, key down, key
    // up, Shift up, Control up.
    for (auto code = modifierCodes->rbegin(); code != modifierCodes->rend(); ++code)
        fakeKey(connection, XCB_KEY_RELEASE, *code);
    xcb_flush(connection);
    return true;
}

Qt::KeyboardModifiers heldModifiers()
{
    xcb_connection_t* connection = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!connection || root == XCB_WINDOW_NONE)
        return {};
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!pointer)
        return {};
    // The mask also holds lock keys and pointer buttons; qtModifiers picks out just the four
    // modifiers it knows.
    return X11Keymap(connection).qtModifiers(pointer->mask);
}

namespace {

// The key's codes that are down now; empty without X.
std::vector<uint8_t> keyCodesDown(xcb_connection_t* connection, uint32_t keySymbol)
{
    const XcbReply<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (!keys)
        return {};
    std::vector<uint8_t> down;
    // A symbol can sit on several keys, so every code is tested and only those down are returned.
    for (uint8_t code : X11Keymap(connection).keyCodes(keySymbol))
        if (isDown(*keys, code))
            down.push_back(code);
    return down;
}

}

bool isKeyDown(uint32_t keySymbol)
{
    xcb_connection_t* connection = X11Connection::connection();
    return connection && !keyCodesDown(connection, keySymbol).empty();
}

void releaseKey(uint32_t keySymbol)
{
    xcb_connection_t* connection = xtestConnection();
    if (!connection)
        return;
    // Only codes reported as down get a release; for a key that is up the loop sends nothing.
    for (uint8_t code : keyCodesDown(connection, keySymbol))
        fakeKey(connection, XCB_KEY_RELEASE, code);
    xcb_flush(connection);
}

void releaseHeldModifiers()
{
    xcb_connection_t* connection = xtestConnection();
    if (!connection)
        return;
    const XcbReply<xcb_query_keymap_reply_t> keys(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (!keys)
        return;
    const X11Keymap keymap(connection);
    // Shift and Control have fixed bits, while those of Alt and Super depend on the keymap. The
    // Lock bit is not asked for, so Caps Lock is left alone.
    const uint16_t wanted = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL
        | keymap.modifierMask({ KeySymbol::altL, KeySymbol::altR, KeySymbol::superL, KeySymbol::superR });
    // Going by modifier bits instead of symbols covers the left and right keys and any other key
    // mapped to the same bits.
    for (uint8_t code : keymap.modifierKeyCodes(wanted))
        if (isDown(*keys, code))
            fakeKey(connection, XCB_KEY_RELEASE, code);
    xcb_flush(connection);
}

}
