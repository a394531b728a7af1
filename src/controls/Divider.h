#pragma once

class QFrame;
class QWidget;

namespace pixoranda {

// A hairline of black at 10 % that separates groups of controls: one point high across its row,
// or one point wide down its column.
QFrame* makeHorizontalDivider(QWidget* parent);
QFrame* makeVerticalDivider(QWidget* parent);

}
