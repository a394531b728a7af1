/*
 * Shows a row for screen recording and one for accessibility, with a status line and the buttons
 * that status calls for. status() works out dot, caption and button labels from plain flags, and
 * refresh() compares the result with what is shown before touching any widget. A click carries its
 * label to press(), which runs the matching action from the view. The pane refreshes both rows
 * whenever the view signals a state change.
 */
#include "settings/PermissionsPane.h"

#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"
#include "settings/RetireWidget.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsView.h"
#include "settings/StatusDot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

const QString allowedCaption = QStringLiteral("Allowed");
const QString reopenCaption = QStringLiteral("Turned on? Pixoranda needs to reopen");
const QString notAllowedCaption = QStringLiteral("Not allowed");
// The button captions also serve as identifiers: press() compares the clicked label with these
// constants, so they must stay distinct.
const QString allowButton = QStringLiteral("Allow…");
const QString reopenButton = QStringLiteral("Quit & Reopen");
const QString openSettingsButton = QStringLiteral("Open Settings");

// The pointers refer to string literals, which live as long as the program, so a copy can be
// returned freely.
struct RowText {
    const char* symbol;
    const char* title;
    const char* description;
};

RowText rowText(PermissionKind kind)
{
    if (kind == PermissionKind::screenRecording)
        return { "rectangle.dashed", "Screen Recording", "To take screenshots of windows and screens." };
    return { "cursorarrow.rays", "Accessibility",
        "To find the buttons, fields and text under your pointer, so you can annotate them with one click." };
}

}

// The order of the tests matters: a grant wins over an earlier request. Without a grant, a request
// changes only the screen recording row, to the reopen caption and two buttons; accessibility
// stays at "Not allowed" with its one button even when screenRequested is true.
PermissionRow::Status PermissionRow::status(PermissionKind kind, bool granted, bool screenRequested)
{
    if (granted)
        return { QColor(52, 199, 89), allowedCaption, {} };
    if (kind == PermissionKind::screenRecording && screenRequested)
        return { QColor(199, 199, 204), reopenCaption, { reopenButton, openSettingsButton } };
    return { QColor(199, 199, 204), notAllowedCaption, { allowButton } };
}

PermissionRow::PermissionRow(SettingsView& view, PermissionKind kind, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_kind(kind)
{
    const RowText text = rowText(kind);
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_tile = new SettingsIconTile(QString::fromLatin1(text.symbol), this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch(); // the text keeps its own height, centred beside a taller action
    column->addWidget(brandLabel(QString::fromUtf8(text.title), brandFont(14, QFont::DemiBold), brandInk(), this));
    column->addWidget(wrappingBrandLabel(QString::fromUtf8(text.description), brandFont(12, QFont::Normal), brandSecondary(), this));
    column->addSpacing(2);
    // Created blank; the refresh() that ends the constructor fills in the colour and caption.
    m_status = SettingsView::statusDot(QColor(), QString());
    column->addWidget(m_status);
    column->addStretch();
    row->addLayout(column, 1);
    // The text column takes the free width; the row's spacing keeps the flexible gap at least 8.

    m_actions = new QWidget(this);
    // The buttons have a container of their own, so they can be replaced or hidden together
    // without disturbing the text column.
    m_actionsLayout = new QVBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(6);
    row->addWidget(m_actions, 0, Qt::AlignVCenter);
    // Comes last because it uses the status line and the actions layout made above.
    refresh();
}

void PermissionRow::refresh()
{
    const SettingsView::State& state = m_view.state();
    const bool granted = m_kind == PermissionKind::screenRecording ? state.screenGranted : state.accessGranted;
    const Status next = status(m_kind, granted, state.screenRequested);
    // Every status has a caption, so an empty one means that nothing has been shown yet and the
    // first call must go on.
    if (next == m_shown && !m_shown.caption.isEmpty())
        return;
    m_status->setStatus(next.dot, next.caption);
    // Buttons are rebuilt only when their list differs, so a button under the pointer is not
    // replaced without need.
    if (next.buttons != m_shown.buttons) {
        // takeAt hands over the layout item but does not delete its widget, so the two are
        // disposed of separately, the widget being read from the item first.
        while (QLayoutItem* item = m_actionsLayout->takeAt(0)) {
            retireWidget(item->widget()); // maybe the button whose click led here
            delete item;
        }
        for (qsizetype i = 0; i < next.buttons.size(); ++i) {
            const QString label = next.buttons[i];
            auto* button = new SettingsButtonStyle(label, i == 0, false, m_actions);
            // The label is captured by value, because the list it comes from is gone by the time
            // of a click.
            connect(button, &QAbstractButton::clicked, this, [this, label] { press(label); });
            m_actionsLayout->addWidget(button, 0, Qt::AlignRight);
        }
        m_actions->setVisible(!next.buttons.isEmpty());
    }
    // Stored last, since the comparisons above need the previous status.
    m_shown = next;
}

void PermissionRow::press(const QString& button)
{
    const PermissionActions& actions = m_view.permissionActions();
    if (button == allowButton) {
        actions.request(m_kind);
        // Only screen recording has a requested flag. With it set and no grant yet, status()
        // offers to reopen the application instead of asking again.
        if (m_kind == PermissionKind::screenRecording)
            m_view.setScreenRequested(true);
    } else if (button == reopenButton) {
        actions.quitAndReopen();
    } else if (button == openSettingsButton) {
        // The kind is fixed because only the screen recording row ever offers this button.
        actions.openPrivacyPane(PermissionKind::screenRecording);
    }
}

PermissionsPane::PermissionsPane(SettingsView& view, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SettingsView::paneHeader(
        QStringLiteral("Permissions"), QStringLiteral("What Pixoranda needs from your desktop to capture and annotate.")));
    layout->addWidget(SettingsView::sectionLabel(QStringLiteral("ACCESS")));

    auto* card = new SettingsCard(this);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The rows go on reading the view after construction, so it must outlive them.
    m_screen = new PermissionRow(view, PermissionKind::screenRecording, card);
    m_access = new PermissionRow(view, PermissionKind::accessibility, card);
    rows->addWidget(m_screen);
    rows->addWidget(new SettingsDivider(card));
    rows->addWidget(m_access);
    layout->addWidget(card);

    QLabel* note = wrappingBrandLabel(QStringLiteral("Pixoranda works only on this computer. Nothing you capture is recorded or uploaded."),
        brandFont(12, QFont::Normal), brandSecondary(), this);
    note->setContentsMargins(4, 12, 4, 0);
    layout->addWidget(note);

    // Naming the pane as context ends the connection when the pane is destroyed, even if the view
    // lives on. Both rows are refreshed on each signal, and one whose status is unchanged returns
    // early.
    connect(&view, &SettingsView::stateChanged, this, [this] {
        m_screen->refresh();
        m_access->refresh();
    });
}

PermissionRow* PermissionsPane::row(PermissionKind kind) const
{
    return kind == PermissionKind::screenRecording ? m_screen : m_access;
}

}
