/*
 * Builds the pane's widgets once and then keeps them in step with the SettingsView. Each
 * stateChanged signal runs refresh, which copies the status line, the message and the link text
 * from the view and lets rebuildButtons replace the action buttons when their kind has changed.
 * Clicks go straight to the view's slots, so the pane changes nothing by itself and waits for the
 * next signal to show the result.
 */
#include "settings/AIAgentPane.h"

#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsView.h"
#include "settings/StatusDot.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

// The assistant's own icon when its desktop entry names one, else the pane's star-burst, on a
// warm 40-point tile.
class ClaudeIcon final : public QWidget {
public:
    ClaudeIcon(QIcon icon, QWidget* parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
    {
        setObjectName(QStringLiteral("claudeIcon"));
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), QColor(250, 246, 242));
        if (!m_icon.isNull()) {
            // The 30-point icon leaves a margin of 5 on each side of the 40-point tile.
            m_icon.paint(&painter, QRect(5, 5, 30, 30));
            return;
        }
        constexpr double side = 21; // a 19-point medium symbol
        SymbolIcons::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
            SettingsView::icon(SettingsView::Pane::ai), QColor(217, 119, 87));
    }

private:
    QIcon m_icon;
};

// Unscoped on purpose of use: a value converts to int and is compared with m_shownButtons, whose
// initial −1 matches none of them, so the first refresh always makes buttons.
enum ButtonSet { connectIdle, connectWaiting, connectUnavailable, checkIdle, checkRunning };

// Reduces the view's state to one set of buttons. The checking flag counts only while the AI is
// on, and whether the desktop app is installed matters only when it is neither on nor waiting.
ButtonSet buttonSet(const SettingsView& view)
{
    const SettingsView::State& state = view.state();
    if (state.ai == SettingsView::AI::on)
        return state.checking ? checkRunning : checkIdle;
    if (state.ai == SettingsView::AI::waiting)
        return connectWaiting;
    return view.isClaudeDesktopInstalled() ? connectIdle : connectUnavailable;
}

}

AIAgentPane::AIAgentPane(SettingsView& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SettingsView::paneHeader(QStringLiteral("AI Agent"), QStringLiteral("Let your AI take and edit screenshots with Pixoranda.")));
    layout->addWidget(SettingsView::sectionLabel(QStringLiteral("CONNECTED APPS")));

    auto* card = new SettingsCard(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* rowWidget = new QWidget(card);
    rowWidget->setMinimumHeight(48);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // Asked once, here: refresh does not touch the icon, so an assistant installed later keeps the
    // star-burst until the pane is built again.
    const std::optional<DesktopApplication> claude = view.claudeDesktop();
    row->addWidget(new ClaudeIcon(claude ? claude->icon() : QIcon(), rowWidget), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(brandLabel(QStringLiteral("Claude Desktop"), brandFont(14, QFont::DemiBold), brandInk(), rowWidget));
    // Starts without colour or text; the refresh at the end of the constructor supplies both.
    m_status = SettingsView::statusDot(QColor(), QString());
    m_status->setObjectName(QStringLiteral("aiStatus"));
    names->addWidget(m_status);
    row->addLayout(names, 1);
    // The buttons get a container and layout of their own so that rebuildButtons can empty it
    // without disturbing the icon and names in the row.
    m_buttons = new QWidget(rowWidget);
    m_buttonsLayout = new QHBoxLayout(m_buttons);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(12);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    cardColumn->addWidget(rowWidget);

    m_message = new QWidget(card);
    auto* messageColumn = new QVBoxLayout(m_message);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(0);
    // The divider lives inside m_message, so hiding that widget removes the line together with the
    // text.
    messageColumn->addWidget(new SettingsDivider(m_message));
    m_messageText = wrappingBrandLabel(QString(), brandFont(12, QFont::Normal), brandSecondary(), m_message);
    m_messageText->setObjectName(QStringLiteral("aiMessage"));
    // The left margin lines the message up with the names above: 16 of row margin, 40 of icon and
    // 12 of spacing make 68. Change it when one of those changes.
    m_messageText->setContentsMargins(68, 10, 16, 10);
    messageColumn->addWidget(m_messageText);
    cardColumn->addWidget(m_message);
    layout->addWidget(card);

    auto* note = new QHBoxLayout;
    note->setContentsMargins(4, 12, 4, 0);
    note->setSpacing(6);
    note->addStretch();
    note->addWidget(brandLabel(QStringLiteral("More AI apps are coming soon. Using Claude Code or another MCP app?"),
        brandFont(12, QFont::Normal), brandSecondary(), this));
    m_copySetup = new SettingsLink(QStringLiteral("Copy Setup"), 12, brandInk(), this);
    m_copySetup->setObjectName(QStringLiteral("copySetup"));
    m_copySetup->setToolTip(QStringLiteral("Copies the local (stdio) MCP server setup for Pixoranda."));
    connect(m_copySetup, &QAbstractButton::clicked, &view, &SettingsView::copySetup);
    note->addWidget(m_copySetup);
    note->addStretch();
    layout->addLayout(note);

    connect(&view, &SettingsView::stateChanged, this, &AIAgentPane::refresh);
    // The signal reports only later changes, so the present state is read by hand. This has to
    // come after all the widgets it writes to exist.
    refresh();
}

// Safe to repeat with an unchanged state: it sets the same values again, and the link and the
// buttons are left alone when nothing about them differs.
void AIAgentPane::refresh()
{
    const SettingsView::State& state = m_view.state();
    const SettingsView::StatusLine line = m_view.aiStatusLine();
    m_status->setStatus(line.color, line.text);
    m_message->setVisible(state.aiMessage.has_value());
    // Without a message the text is emptied too, so no old message remains in the hidden label.
    m_messageText->setText(state.aiMessage.value_or(QString()));
    const QString setup = state.copiedSetup ? QStringLiteral("Setup copied") : QStringLiteral("Copy Setup");
    // The two texts differ in width, so the layout is asked to measure the link again, but only on
    // a real change.
    if (m_copySetup->text() != setup) {
        m_copySetup->setText(setup);
        m_copySetup->setAccessibleName(setup);
        m_copySetup->updateGeometry();
    }
    rebuildButtons();
}

void AIAgentPane::rebuildButtons()
{
    const ButtonSet set = buttonSet(m_view);
    // The state can change for reasons that do not concern the buttons. Replacing them each time
    // would drop keyboard focus and interrupt a press.
    if (set == m_shownButtons)
        return;
    m_shownButtons = set;
    // A button may be the one whose click led here: it goes once its signal has returned.
    while (QLayoutItem* item = m_buttonsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only once control is back in the event loop; hiding keeps the old
            // button from showing beside its replacement until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting it frees the layout's entry, not the
        // widget.
        delete item;
    }
    SettingsView& view = m_view;
    if (set == checkIdle || set == checkRunning) {
        auto* check = new SettingsButtonStyle(set == checkRunning ? QStringLiteral("Checking…") : QStringLiteral("Check Connection"), false, false, m_buttons);
        check->setObjectName(QStringLiteral("checkConnection"));
        // The running check disables its own button, so a second one cannot be started from here;
        // Disconnect stays available.
        check->setEnabled(set != checkRunning);
        connect(check, &QAbstractButton::clicked, &view, &SettingsView::startConnectionCheck);
        // This local name hides QObject::disconnect for the rest of the block.
        auto* disconnect = new SettingsButtonStyle(QStringLiteral("Disconnect"), false, true, m_buttons);
        disconnect->setObjectName(QStringLiteral("disconnect"));
        connect(disconnect, &QAbstractButton::clicked, &view, &SettingsView::askToDisconnect);
        m_buttonsLayout->addWidget(check);
        m_buttonsLayout->addWidget(disconnect);
        return;
    }
    // The three connect sets share one button: idle is enabled, waiting is disabled with a
    // spinner, unavailable is disabled and dimmed.
    auto* button = new SettingsButtonStyle(set == connectWaiting ? QStringLiteral("Connecting…") : QStringLiteral("Connect"), true, false, m_buttons);
    button->setObjectName(QStringLiteral("connect"));
    button->setEnabled(set == connectIdle);
    // The mini spinner while the assistant is asked to install the bundle.
    if (set == connectWaiting)
        button->setSpinner(10, 6);
    if (set == connectUnavailable) {
        auto* dim = new QGraphicsOpacityEffect(button);
        dim->setOpacity(0.5);
        // The button takes ownership of the effect, which goes away with it.
        button->setGraphicsEffect(dim);
    }
    // Connected in every case, since a disabled button emits no clicked signal.
    connect(button, &QAbstractButton::clicked, &view, &SettingsView::connectClaude);
    m_buttonsLayout->addWidget(button);
}

}
