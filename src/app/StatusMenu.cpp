/*
 * Lets Qt fill in a tray menu row, then swaps the keys after its tab for the desktop's spelling.
 */
#include "app/StatusMenu.h"

#include "platform/DesktopKeyNames.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace pixoranda {

QString StatusMenu::shownText(const QAction* action) const
{
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option.text;
}

void StatusMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // A tab in the action's own text means hand-written keys, which stay.
    if (!action || action->shortcut().isEmpty() || action->text().contains(u'\t'))
        return;
    const qsizetype tab = option->text.indexOf(u'\t');
    if (tab >= 0)
        option->text = option->text.left(tab + 1) + desktopKeyText(action->shortcut());
}

}
