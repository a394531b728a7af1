#pragma once
#include <QKeySequence>
#include <QString>

namespace pixoranda {

// A key combination as Linux desktops write it in menus and settings: "Ctrl+Alt+Super+3". Qt
// calls the logo key Meta and puts it first ("Meta+Ctrl+Alt+3"), which no desktop shows.
// Modifiers come in the order Ctrl, Shift, Alt, Super; combinations of a sequence are joined by
// ", ". Empty for an empty sequence.
QString desktopKeyText(const QKeySequence& keys);

}
