#pragma once
#include <QString>
#include <optional>

namespace pixoranda {

// How a capture relates to the window under it: a part of one window (whose owner may be known),
// the whole of a window (it already has its own title bar), or no window at all. Decides whether
// a drawn title bar is offered for the shot.
struct WindowRelation {
    enum class Kind { partOfWindow, none, wholeWindow };

    Kind kind = Kind::none;
    std::optional<QString> appName; // the owner application's name; only for partOfWindow

    static WindowRelation partOfWindow(std::optional<QString> appName = std::nullopt)
    {
        return { Kind::partOfWindow, std::move(appName) };
    }
    static WindowRelation none() { return { Kind::none, std::nullopt }; }
    static WindowRelation wholeWindow() { return { Kind::wholeWindow, std::nullopt }; }

    bool isPartOfWindow() const { return kind == Kind::partOfWindow; }

    // The owner's name belongs to partOfWindow only; it takes part in equality there alone.
    friend bool operator==(const WindowRelation& a, const WindowRelation& b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind != Kind::partOfWindow || a.appName == b.appName;
    }
};

}
