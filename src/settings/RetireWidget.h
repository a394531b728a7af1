#pragma once
#include <QWidget>

namespace pixoranda {

// Takes a widget out of the window at once and deletes it once control is back in the event
// loop: it may be the button whose click is being delivered, or hold it. Detached from its parent,
// it no longer shows up among the window's children meanwhile.
inline void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}
