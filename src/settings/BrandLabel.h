#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>

namespace pixoranda {

// A plain text label in a given font and colour, drawn on whatever lies behind it. Wrapping labels
// keep their full height (they never cut a line).
QLabel* brandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
QLabel* wrappingBrandLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

}
