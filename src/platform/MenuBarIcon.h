#pragma once
#include <QColor>
#include <QIcon>
#include <QPainterPath>

class QPainter;
class QRectF;

namespace pixoranda {

// The application's drawn tray icon: a rounded square with a small rounded square and a pointer
// cut out of it (even-odd fill), designed in a 256-unit square. It is one colour, like a template
// image, and takes the colour that suits the tray when it is drawn: the tray's own foreground
// colour where the tray announces one, else dark on a light theme and light on a dark one. The
// onboarding shows the same figure.

// The figure for a square of the given width with its top-left corner at the origin.
QPainterPath menuBarIconPath(double width);
// Draws the figure scaled by the rectangle's width (width ÷ 256) at its top-left corner; the
// rectangle's height is not used.
void drawMenuBarIcon(QPainter& painter, const QRectF& rect, const QColor& color);
QColor menuBarIconColor();
// The process's one icon, created on first use; it draws itself at whatever size is asked.
const QIcon& menuBarIcon();

}
