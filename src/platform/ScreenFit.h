#pragma once
// A window never asks for more than the screen it opens on has. Each window keeps its own
// opening size and minimum; on a screen whose free area (less the window manager's frame) is
// smaller, the window takes that area instead, its minimum goes down to it, and it opens centred
// with its frame inside the area, so that every control of it can be reached.
#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace pixoranda::ScreenFit {

struct Fitted {
    QRect geometry; // of the window's content, in global points
    QSize minimum;
    friend bool operator==(const Fitted&, const Fitted&) = default;
};

// `wanted` and `minimum` capped per dimension by `available` less `frame`; the window centred in
// `available` with its frame, and never above or left of it.
Fitted fit(QSize wanted, QSize minimum, QRect available, QMargins frame);

// The window manager's frame as last seen around a shown window of ours; none before.
QMargins knownFrame();

// Places a top-level window on `screen` (the primary one when none) by `fit`, with the frame last
// seen, and caps the minimum of `content` (the view that fills it, when given) the same way. Once
// the window is first shown and its own frame is known, it is placed again should it not fit with
// that frame. Sets the window's geometry and minimum; shows nothing.
void place(QWidget& window, QWidget* content, QSize wanted, QSize minimum, QScreen* screen);

}
