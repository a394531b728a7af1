#pragma once
#include "platform/Permissions.h"

#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace pixoranda {

class SettingsView;
class StatusDot;

// One row of the Permissions pane: the permission's symbol on a pale yellow tile, its title and
// description, whether it is allowed, and the button that asks for it.
class PermissionRow final : public QWidget {
    Q_OBJECT
public:
    // What the row says and offers in a state.
    struct Status {
        QColor dot;
        QString caption;
        QStringList buttons; // top to bottom; the first is prominent
        friend bool operator==(const Status&, const Status&) = default;
    };
    static Status status(PermissionKind kind, bool granted, bool screenRequested);

    PermissionRow(SettingsView& view, PermissionKind kind, QWidget* parent = nullptr);

    PermissionKind kind() const { return m_kind; }
    const Status& shown() const { return m_shown; }
    QWidget* iconTile() const { return m_tile; }
    // Follows the view's flags.
    void refresh();

private:
    void press(const QString& button);

    SettingsView& m_view;
    PermissionKind m_kind;
    Status m_shown;
    QWidget* m_tile = nullptr;
    StatusDot* m_status = nullptr;
    QWidget* m_actions = nullptr;
    QVBoxLayout* m_actionsLayout = nullptr;
};

// The Permissions pane: its header, "ACCESS", a card with the Screen Recording and Accessibility
// rows, and a note on privacy. It owns no state: it reads the view's flags and follows them.
class PermissionsPane final : public QWidget {
    Q_OBJECT
public:
    explicit PermissionsPane(SettingsView& view, QWidget* parent = nullptr);

    PermissionRow* row(PermissionKind kind) const;

private:
    PermissionRow* m_screen = nullptr;
    PermissionRow* m_access = nullptr;
};

}
