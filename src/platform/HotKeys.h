#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <Qt>

namespace pixoranda {

class X11HotKeyGrabber;

// The process's one registry of system-wide keyboard shortcuts. The shell registers its capture
// keys and the history registers its own in the same registry, so there is one key handler and one
// sequence of identifiers for the whole process. Shortcuts keep the original key-position codes
// and modifier bits (20, 21 and 9 are the 3, 4 and V keys; 0x1900 is Ctrl+Alt+Super), which are
// mapped to X key symbols and modifiers when they are grabbed. Main thread only.
class HotKeys final {
public:
    // Modifier bits of a shortcut.
    static constexpr uint32_t command = 0x0100; // Super
    static constexpr uint32_t shift = 0x0200;
    static constexpr uint32_t option = 0x0800;  // Alt
    static constexpr uint32_t control = 0x1000;

    struct Shortcut {
        uint32_t keyCode = 0;
        uint32_t modifiers = 0;
        std::function<void()> action;
    };

    HotKeys();
    ~HotKeys(); // releases the grabs (only tests ever destroy a registry)
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Installs the key handler on first use, then registers each shortcut in order. Each shortcut
    // takes the next identifier, also when it fails; a failure writes one log line and leaves the
    // other shortcuts working. ("register" itself is a C++ keyword.)
    void registerHotKeys(const std::vector<Shortcut>& shortcuts);
    // Releases every grab and forgets every action, at quit: a copy started next can take the
    // keys while this one is still ending. Identifiers are not handed out again.
    void unregisterAll();
    // Runs the action stored under the identifier; an unknown identifier does nothing.
    void runAction(uint32_t id) const;

    uint32_t nextID() const { return m_nextID; }
    // The identifiers whose registration succeeded, in ascending order.
    std::vector<uint32_t> registeredIDs() const;
    bool hasHandler() const { return m_handler != nullptr; }

    // The X key symbol of a key-position code (letters and digits of the standard layout), and the
    // Qt modifiers of a shortcut's modifier bits.
    static std::optional<uint32_t> keySymbol(uint32_t keyCode);
    static Qt::KeyboardModifiers qtModifiers(uint32_t modifiers);

private:
    std::map<uint32_t, std::function<void()>> m_actions;
    std::unique_ptr<X11HotKeyGrabber> m_handler;
    uint32_t m_nextID = 1;
};

}
