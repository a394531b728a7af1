#pragma once
#include <functional>

namespace pixoranda {

// Caches of pictures drawn for a window (a scene's still layer, the shadows of its cards) earn
// their memory while the window is up and none once it has gone: a tray application that sits
// idle all day should not hold them. Their owners register a way to empty them here; the
// application empties them all once it has shown no window for a while, and they fill again when
// next drawn. GUI thread only.
class IdleCaches final {
public:
    // Keeps `empty` registered for as long as it lives.
    class Registration final {
    public:
        explicit Registration(std::function<void()> empty);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        std::function<void()> m_empty;
        friend class IdleCaches;
    };

    static void emptyAll();
};

}
