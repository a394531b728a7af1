#pragma once
#include "mobile/ChromeDesktop.h"

#include <functional>

namespace pixoranda::test {

// A desktop whose applications, front and typed keys a test sets and reads.
class FakeChromeDesktop final : public ChromeDesktop {
public:
    struct Stroke {
        std::uint32_t keySymbol;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const Stroke&) const = default;
    };

    std::vector<RunningApplication> running;
    std::optional<std::int32_t> front;
    // Decides the front each time it is asked, when set (a browser that comes forward late).
    std::function<std::optional<std::int32_t>()> frontNow;
    std::vector<std::uint32_t> activated;
    std::vector<Stroke> strokes;
    std::vector<std::uint32_t> closed;
    std::function<void(std::uint32_t windowID)> closedNow;
    // Called with each stroke's key, when set (a scripted browser reacting to it).
    std::function<void(std::uint32_t keySymbol)> onStroke;

    std::vector<RunningApplication> runningApplications() override { return running; }
    std::optional<std::int32_t> frontmostPID() override { return frontNow ? frontNow() : front; }
    // Called on each activation, when set.
    std::function<void(std::uint32_t windowID)> activatedNow;
    void activateWindow(std::uint32_t windowID) override
    {
        activated.push_back(windowID);
        if (activatedNow)
            activatedNow(windowID);
    }
    void closeWindow(std::uint32_t windowID) override
    {
        closed.push_back(windowID);
        if (closedNow)
            closedNow(windowID);
    }
    void postKeyStroke(std::uint32_t keySymbol, Qt::KeyboardModifiers modifiers) override
    {
        strokes.push_back({ keySymbol, modifiers });
        if (onStroke)
            onStroke(keySymbol);
    }
};

}
