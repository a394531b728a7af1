/*
 * Translates between X key symbols, key codes and modifier bits, and Qt's modifier flags. The
 * constructor fetches both server tables, and the lookups work on those copies: keyCodes on the
 * symbol table, modifierMask and modifierKeyCodes on the modifier table. modifierBits and
 * qtModifiers are the two directions between Qt and X, and both go through modifierMask for Alt
 * and Meta. A table that could not be fetched is null and makes its lookups come back empty or 0.
 */
#include "platform/X11Keymap.h"

#include "platform/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pixoranda {

namespace {

// Shift and Control have fixed bits in X; only these two need their keys looked up, in both
// directions of the conversion.
constexpr std::pair<Qt::KeyboardModifier, std::pair<uint32_t, uint32_t>> modModifiers[] = {
    { Qt::AltModifier, { KeySymbol::altL, KeySymbol::altR } },
    { Qt::MetaModifier, { KeySymbol::superL, KeySymbol::superR } },
};

}

X11Keymap::X11Keymap(xcb_connection_t* connection)
    : m_symbols(xcb_key_symbols_alloc(connection))
    , m_modifiers(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr))
{
}

X11Keymap::~X11Keymap()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    std::free(m_modifiers);
}

std::vector<uint8_t> X11Keymap::keyCodes(uint32_t keySymbol) const
{
    std::vector<uint8_t> codes;
    if (!m_symbols)
        return codes;
    // The list ends at XCB_NO_SYMBOL and has no separate length; a symbol without a key can give a
    // null list, which the loop condition covers.
    const XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(m_symbols, keySymbol));
    for (const xcb_keycode_t* code = found.get(); code && *code != XCB_NO_SYMBOL; ++code)
        codes.push_back(*code);
    return codes;
}

uint16_t X11Keymap::modifierMask(std::initializer_list<uint32_t> keySymbols) const
{
    if (!m_modifiers)
        return 0;
    std::vector<uint8_t> wanted;
    for (uint32_t symbol : keySymbols)
        for (uint8_t code : keyCodes(symbol))
            wanted.push_back(code);
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(m_modifiers);
    const int perModifier = m_modifiers->keycodes_per_modifier;
    uint16_t mask = 0;
    // The table has eight rows of perModifier codes; rows 0 to 2 are Shift, Lock and Control. With
    // four codes per row, Mod1 is row 3 and starts at index 12, and a match there sets bit 3,
    // 0x08.
    for (int modifier = 3; modifier < 8; ++modifier) // Mod1 … Mod5
        for (int slot = 0; slot < perModifier; ++slot) {
            const uint8_t code = table[modifier * perModifier + slot];
            if (code != 0 && std::ranges::find(wanted, code) != wanted.end())
                mask |= uint16_t(1u << modifier);
        }
    return mask;
}

std::optional<uint16_t> X11Keymap::modifierBits(Qt::KeyboardModifiers modifiers) const
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    for (const auto& [qtModifier, symbols] : modModifiers) {
        if (!(modifiers & qtModifier))
            continue;
        const uint16_t bits = modifierMask({ symbols.first, symbols.second });
        // Without this refusal the caller would get the bits of a different combination, one that
        // lacks the Alt or Meta it asked for.
        if (bits == 0)
            return std::nullopt;
        mask |= bits;
    }
    return mask;
}

Qt::KeyboardModifiers X11Keymap::qtModifiers(uint16_t state) const
{
    Qt::KeyboardModifiers modifiers;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    for (const auto& [qtModifier, symbols] : modModifiers) {
        const uint16_t bits = modifierMask({ symbols.first, symbols.second });
        if (bits != 0 && (state & bits))
            modifiers |= qtModifier;
    }
    return modifiers;
}

std::vector<uint8_t> X11Keymap::modifierKeyCodes(uint16_t mask) const
{
    std::vector<uint8_t> codes;
    if (!m_modifiers)
        return codes;
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(m_modifiers);
    const int perModifier = m_modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (!(mask & (1u << modifier)))
            continue;
        for (int slot = 0; slot < perModifier; ++slot) {
            const uint8_t code = table[modifier * perModifier + slot];
            // Code 0 marks an unused slot, and a key may stand in several slots, so each code is
            // added once.
            if (code != 0 && std::ranges::find(codes, code) == codes.end())
                codes.push_back(code);
        }
    }
    return codes;
}

}
