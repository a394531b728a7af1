#pragma once
// The editor's look, the same on every desktop theme: Qt's Fusion style with one fixed light
// palette whose accent is the system blue, and interface fonts sized in pixels equal to the points
// the editor's layout was designed in (a Qt point is a third larger at 96 dpi).
#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace pixoranda::EditorAppearance {

QColor accent(); // sRGB (0, 122, 255)
QColor labelColor();
QColor secondaryLabelColor();
QPalette lightPalette();

// Fusion and the light palette on the widget and every widget inside it now. A popup or dialog
// made later with an editor widget as its parent takes them over through WA_WindowPropagation.
void apply(QWidget& widget);

// The interface font at `points` design points and a weight.
QFont font(int points, QFont::Weight weight = QFont::Normal);

}
