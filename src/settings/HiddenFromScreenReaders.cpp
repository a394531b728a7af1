/*
 * Installs one accessibility factory for the process, which gives widgets carrying a dynamic
 * property an interface with the invisible flag added to its usual state.
 */
#include "settings/HiddenFromScreenReaders.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace pixoranda {

namespace {

constexpr const char* hiddenProperty = "pixorandaHiddenFromScreenReaders";

class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* hiddenAccessible(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->property(hiddenProperty).toBool())
        return new HiddenAccessible(static_cast<QWidget*>(object));
    // Null lets Qt try its other factories, so unmarked objects keep their normal interface.
    return nullptr;
}

}

void hideFromScreenReaders(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(hiddenAccessible);
        return true;
    }();
    (void)installed;
    // Qt caches an interface once made, so a later mark would go unnoticed.
    widget->setProperty(hiddenProperty, true);
}

}
