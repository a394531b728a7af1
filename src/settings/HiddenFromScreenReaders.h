#pragma once

class QWidget;

namespace pixoranda {

// Marks a widget that is pure picture (a logo, a shadow) so that assistive technology passes over
// it: it is reported as an invisible graphic. Call before the widget is first shown.
void hideFromScreenReaders(QWidget* widget);

}
