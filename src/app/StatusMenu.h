#pragma once
#include <QMenu>

namespace pixoranda {

// The tray's menu. It shows each row's keys as the desktop writes them ("Ctrl+Alt+Super+3");
// the actions keep their ordinary Qt shortcuts.
class StatusMenu final : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

    // The row as the menu draws it: the title, then a tab and the keys when it has any.
    QString shownText(const QAction* action) const;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}
