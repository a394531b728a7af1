#pragma once
#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace pixoranda {

// The symbols our windows draw (the other platform's named system symbols), kept as SVGs of our
// own so that pictures never depend on the desktop's icon theme. Each is one shape in black on a
// 24-unit square; drawing tints it with a single colour. Add a symbol by adding a row to the table
// in SymbolIcons.cpp. A few action symbols (undo, redo, copy, save, more) take the icon theme's
// symbolic icon of the same action when the desktop has one, so they match the user's other
// applications; they too are drawn as a mask in the colour asked for.
namespace SymbolIcons {

// The SVG text of a symbol ("checkmark", "lock.shield", …); empty for a name the table lacks.
QByteArray svg(const QString& name);
bool contains(const QString& name);

// The symbol in `color`, `side` points square at the given device pixel ratio; made once per
// name, side, ratio and colour. A null pixmap for an unknown name.
QPixmap pixmap(const QString& name, double side, double devicePixelRatio, const QColor& color);

// Draws the symbol centred in `rect` as the largest square that fits, at the painter's device
// pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

}

}
