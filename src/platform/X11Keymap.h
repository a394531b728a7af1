#pragma once
#include <Qt>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pixoranda {

// Key symbols of the modifier keys, as X names them.
namespace KeySymbol {
constexpr uint32_t shiftL = 0xffe1;
constexpr uint32_t shiftR = 0xffe2;
constexpr uint32_t controlL = 0xffe3;
constexpr uint32_t controlR = 0xffe4;
constexpr uint32_t altL = 0xffe9;
constexpr uint32_t altR = 0xffea;
constexpr uint32_t superL = 0xffeb;
constexpr uint32_t superR = 0xffec;
constexpr uint32_t numLock = 0xff7f;
}

// The server's key map: which key codes produce a symbol and which modifier bits the keys are
// mapped to. Read afresh by each user, because keyboards and layouts can change while we run.
// Qt's Meta is the Super key, as on the rest of the Linux desktop.
class X11Keymap final {
public:
    explicit X11Keymap(xcb_connection_t* connection);
    ~X11Keymap();
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    // Every key code that produces the symbol; empty when none does.
    std::vector<uint8_t> keyCodes(uint32_t keySymbol) const;

    // The Mod1…Mod5 bits that the keys of these symbols are mapped to; 0 when none is.
    uint16_t modifierMask(std::initializer_list<uint32_t> keySymbols) const;

    // The X modifier bits of Shift, Control, Alt and Meta; none when Alt or Meta is asked for and
    // no key of the keyboard carries it.
    std::optional<uint16_t> modifierBits(Qt::KeyboardModifiers modifiers) const;

    // Shift, Control, Alt and Meta as held in an X modifier state.
    Qt::KeyboardModifiers qtModifiers(uint16_t state) const;

    // Every key code the server maps to one of the modifier bits of the mask.
    std::vector<uint8_t> modifierKeyCodes(uint16_t mask) const;

private:
    xcb_key_symbols_t* m_symbols;
    xcb_get_modifier_mapping_reply_t* m_modifiers;
};

}
