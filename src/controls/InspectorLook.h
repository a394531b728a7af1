#pragma once
// The look shared by the inspector's controls: interface text sized in pixels equal to the design
// points, readouts in a face whose digits all have one width (the interface face's digits do not,
// and Qt offers no switch to tabular figures), and the secondary text colour.
#include <QColor>
#include <QFont>

class QFrame;
class QLabel;
class QPushButton;

namespace pixoranda::InspectorLook {

QFont font(int points, QFont::Weight weight = QFont::Normal);
QFont readoutFont(int points);
QColor labelColor();     // black at 85 %
QColor secondaryColor(); // black-ish grey at 60 %
QColor hintColor();
QColor accentColor();    // the selection blue of switches and chosen tiles

// A label in the hint style: 11 points, secondary colour, wrapping when `wraps`.
QLabel* hintLabel(const QString& text, QWidget* parent, bool wraps = true);
// A readout `width` points wide, right-aligned, at 12 points.
QLabel* readoutLabel(int width, QWidget* parent);
// A push button of the small control size (11 points), reached by Tab but not taking the focus
// from the canvas on a click.
QPushButton* smallButton(const QString& text, QWidget* parent);
void setTextColor(QWidget& widget, const QColor& color);
// A system symbol `side` points square in the secondary colour, with a point around it.
QLabel* symbolLabel(const QString& symbol, int side, QWidget* parent);
// A hairline across a card between groups of its rows.
QFrame* divider(QWidget* parent);

}
