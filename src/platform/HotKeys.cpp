/*
 * Ties shortcuts to grabbed keys and runs their actions. Registration takes an identifier,
 * translates the key code and modifier bits, and gives the grabber a callback that holds the
 * identifier rather than the action; the callback looks the action up in a map. An action can
 * therefore no longer be started once its map entry is gone. The grabber is made on the first
 * registration, and anew on the first one after everything was released.
 */
#include "platform/HotKeys.h"

#include "platform/Log.h"
#include "platform/X11HotKeyGrabber.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace pixoranda {

namespace {

// Key-position codes of the standard (ANSI) layout and the symbols those keys carry unshifted.
constexpr std::array<std::pair<uint32_t, char>, 36> keyPositions { {
    { 0, 'a' }, { 1, 's' }, { 2, 'd' }, { 3, 'f' }, { 4, 'h' }, { 5, 'g' }, { 6, 'z' }, { 7, 'x' }, { 8, 'c' },
    { 9, 'v' }, { 11, 'b' }, { 12, 'q' }, { 13, 'w' }, { 14, 'e' }, { 15, 'r' }, { 16, 'y' }, { 17, 't' },
    { 18, '1' }, { 19, '2' }, { 20, '3' }, { 21, '4' }, { 22, '6' }, { 23, '5' }, { 25, '9' }, { 26, '7' },
    { 28, '8' }, { 29, '0' }, { 31, 'o' }, { 32, 'u' }, { 34, 'i' }, { 35, 'p' }, { 37, 'l' }, { 38, 'j' },
    { 40, 'k' }, { 45, 'n' }, { 46, 'm' },
} };

void logFailure(uint32_t keyCode)
{
    logLine("Corvatile: ", "couldn't register hot key " + std::to_string(keyCode) + "; another app may be using it.");
}

}

HotKeys::HotKeys() = default;
HotKeys::~HotKeys() = default;

void HotKeys::registerHotKeys(const std::vector<Shortcut>& shortcuts)
{
    if (!m_handler)
        m_handler = std::make_unique<X11HotKeyGrabber>();
    for (const Shortcut& shortcut : shortcuts) {
        // The last identifier is never handed out, so that the counter cannot wrap to reuse one.
        if (m_nextID == std::numeric_limits<uint32_t>::max()) {
            logFailure(shortcut.keyCode);
            continue;
        }
        // Taken before the grab is tried, so a failure uses up its number: if the second of three
        // first shortcuts fails, the registered identifiers are 1 and 3.
        const uint32_t id = m_nextID++;
        const std::optional<uint32_t> symbol = keySymbol(shortcut.keyCode);
        // A key code without a symbol stops the condition here, so the grabber is not asked and
        // the shortcut counts as failed.
        const bool grabbed = symbol
            && m_handler->grab(*symbol, qtModifiers(shortcut.modifiers), [this, id] { runAction(id); }).has_value();
        if (!grabbed) {
            logFailure(shortcut.keyCode);
            continue;
        }
        m_actions[id] = shortcut.action;
    }
}

void HotKeys::unregisterAll()
{
    m_handler.reset();
    m_actions.clear();
}

void HotKeys::runAction(uint32_t id) const
{
    const auto found = m_actions.find(id);
    if (found == m_actions.end() || !found->second)
        return;
    // A copy, so that an action that registers more keys does not run from a moved map entry.
    const std::function<void()> action = found->second;
    action();
}

std::vector<uint32_t> HotKeys::registeredIDs() const
{
    std::vector<uint32_t> ids;
    for (const auto& [id, action] : m_actions)
        ids.push_back(id);
    return ids;
}

// X key symbols of these characters equal their character codes, so key code 20 gives '3', which
// is 0x33.
std::optional<uint32_t> HotKeys::keySymbol(uint32_t keyCode)
{
    for (const auto& [code, symbol] : keyPositions)
        if (code == keyCode)
            return uint32_t(symbol);
    return std::nullopt;
}

// For example 0x1900 is 0x1000 + 0x0800 + 0x0100 and gives Control, Alt and Meta; other bits are
// ignored.
Qt::KeyboardModifiers HotKeys::qtModifiers(uint32_t modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & command)
        result |= Qt::MetaModifier;
    if (modifiers & shift)
        result |= Qt::ShiftModifier;
    if (modifiers & option)
        result |= Qt::AltModifier;
    if (modifiers & control)
        result |= Qt::ControlModifier;
    return result;
}

}
