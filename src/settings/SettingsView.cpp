/*
 * Holds the state behind the settings window and lays it out as a sidebar of rows beside a
 * scrolling column that shows one pane. A click on a row changes the current pane in the state,
 * builds that pane afresh, updates the rows and signals the change. Permission flags are read once
 * at construction; after that a timer asks the probe while the view is visible, and the answer
 * comes back through a signal. Signals from the updater rebuild the Updates pane if it is the
 * current one.
 */
#include "settings/SettingsView.h"

#include "platform/AppNotifications.h"
#include "platform/AppVersion.h"
#include "platform/PainterRatio.h"
#include "platform/Preferences.h"
#include "platform/ProductSettings.h"
#include "platform/RelativeDate.h"
#include "settings/AIAgentPane.h"
#include "settings/AIConnection.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"
#include "settings/PaneHost.h"
#include "settings/PermissionsPane.h"
#include "settings/PixorandaLogo.h"
#include "settings/SettingsButtonStyle.h"
#include "settings/SettingsPaneRow.h"
#include "settings/UpdatesPane.h"
#include "update/UpdateController.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace pixoranda {

namespace {

// The right edge of the sidebar panel: its margin of 8 plus its width of 220 in
// SettingsBackground. A change there has to be matched here.
constexpr int contentIndent = 228;
constexpr QSize minimumViewSize(820, 560);

QWidget* headerBlock(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 2, 8, 16);
    row->setSpacing(9);
    row->addWidget(new PixorandaLogo(26, header), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(brandLabel(QStringLiteral("Pixoranda"), brandFont(14, QFont::Black, -0.3), brandInk(), header));
    names->addWidget(brandLabel(QStringLiteral("Settings"), brandFont(11, QFont::Normal), brandTertiary(), header));
    row->addLayout(names);
    row->addStretch();
    return header;
}

// An empty column named after its pane. It has no parent yet, so whoever receives it has to pass
// it on to one.
QWidget* paneRoot(SettingsView::Pane pane)
{
    auto* root = new QWidget;
    root->setObjectName(SettingsView::rawValue(pane));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return root;
}

}

QString SettingsView::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::ai:
        return QStringLiteral("ai");
    case Pane::permissions:
        return QStringLiteral("permissions");
    case Pane::updates:
        return QStringLiteral("updates");
    case Pane::about:
        return QStringLiteral("about");
    }
    // Reached only by a value outside the enumerators above. Without a default label, compilers
    // can warn when a new pane lacks a case.
    return {};
}

QString SettingsView::title(Pane pane)
{
    switch (pane) {
    case Pane::ai:
        return QStringLiteral("AI Agent");
    case Pane::permissions:
        return QStringLiteral("Permissions");
    case Pane::updates:
        return QStringLiteral("Updates");
    case Pane::about:
        return QStringLiteral("About");
    }
    return {};
}

QString SettingsView::icon(Pane pane)
{
    switch (pane) {
    case Pane::ai:
        return QStringLiteral("sparkle");
    case Pane::permissions:
        return QStringLiteral("lock.shield");
    case Pane::updates:
        return QStringLiteral("arrow.clockwise");
    case Pane::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

std::optional<QColor> SettingsView::iconTint(Pane pane)
{
    if (pane == Pane::ai)
        return QColor(217, 119, 87);
    // Without a tint the row draws its symbol in the brand ink.
    return std::nullopt;
}

const std::optional<QUrl>& SettingsView::websiteURL()
{
    static const std::optional<QUrl> url;
    return url;
}

const std::optional<QUrl>& SettingsView::privacyPolicyURL()
{
    static const std::optional<QUrl> url;
    return url;
}

QString SettingsView::shortVersion() { return shortVersion(QString::fromUtf8(appVersion())); }

QString SettingsView::shortVersion(const QString& version) { return version.isEmpty() ? QStringLiteral("?") : version; }

QString SettingsView::versionWithBuild() { return versionWithBuild(shortVersion(), ProductSettings::buildNumber()); }

QString SettingsView::versionWithBuild(const QString& shortVersion, const QString& build)
{
    // Each part falls back by itself: "1.2" with an empty build reads "1.2 (build ?)".
    return shortVersion + QStringLiteral(" (build ") + (build.isEmpty() ? QStringLiteral("?") : build) + QStringLiteral(")");
}

std::optional<QUrl> SettingsView::supportMailURL(const QString& address)
{
    // Only a plain address forms a link: anything that could add headers or recipients does not.
    static const QRegularExpression plainAddress(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    if (!plainAddress.match(address).hasMatch())
        return std::nullopt;
    QUrl url(QStringLiteral("mailto:") + address);
    // Percent-encoded because of the space: the query becomes subject=Pixoranda%20Support.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Pixoranda Support"))));
    return url;
}

SettingsView::SettingsView(std::function<void()> onShowOnboarding, QWidget* parent)
    : SettingsView(std::move(onShowOnboarding), std::make_unique<SystemPermissionProbe>(), PermissionActions {}, SettingsPeers {}, parent)
{
}

// The full constructor, which lets the caller supply the probe, the actions and the peers. The
// updater is picked from m_peers, not from the parameter, which has been moved from by then;
// m_peers must therefore be declared before m_updates. Without a supplied updater the shared one
// is used.
SettingsView::SettingsView(std::function<void()> onShowOnboarding, std::unique_ptr<PermissionProbe> probe,
    PermissionActions actions, SettingsPeers peers, QWidget* parent)
    : QWidget(parent)
    , m_onShowOnboarding(std::move(onShowOnboarding))
    , m_probe(std::move(probe))
    , m_actions(std::move(actions))
    , m_peers(std::move(peers))
    , m_updates(m_peers.updates ? m_peers.updates : &UpdateController::shared())
{
    // The state has to be filled in before buildLayout(), which creates the first pane and sets
    // the rows from it.
    m_state.ai = isAIConnected() ? AI::on : AI::off;
    const PermissionFlags flags = m_probe->current();
    m_state.screenGranted = flags.screenGranted;
    m_state.accessGranted = flags.accessGranted;
    m_state.screenRequested = Preferences::shared().boolValue(QStringLiteral("screenRecordingRequested"), false);

    setPalette(brandLightPalette());
    setMinimumSize(minimumViewSize);
    buildLayout();

    // Only set up here: showEvent starts the timer and hideEvent stops it.
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The two halves of a refresh: the timer asks the probe, and the flags arrive with its
    // answered signal.
    connect(&m_timer, &QTimer::timeout, this, &SettingsView::refreshPermissions);
    connect(m_probe.get(), &PermissionProbe::answered, this, &SettingsView::applyPermissions);
    connect(&AppNotifications::shared(), &AppNotifications::aiConnected, this, &SettingsView::handleAIConnected);
    // The four signals share one handler. With this as the context object the connections end with
    // the view, even if the updater lives on.
    for (const auto changed : { &UpdateController::isUpdateWaitingChanged, &UpdateController::waitingVersionChanged,
             &UpdateController::lastCheckChanged, &UpdateController::activityChanged })
        connect(m_updates, changed, this, [this] { rebuildPane(Pane::updates); });
}

SettingsView::~SettingsView() = default;

// Creates the sidebar and the scroll area but gives them no geometry; resizeEvent places both. The
// rows must exist before updateRows() runs at the end, as it goes through m_rows.
void SettingsView::buildLayout()
{
    m_sidebar = new QWidget(this);
    auto* sidebar = new QVBoxLayout(m_sidebar);
    sidebar->setContentsMargins(8, 0, 8, 0);
    sidebar->setSpacing(0);
    sidebar->addSpacing(48); // the window buttons' corner
    sidebar->addWidget(headerBlock(m_sidebar));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    for (const Pane pane : allPanes) {
        auto* row = new SettingsPaneRow(title(pane), icon(pane), iconTint(pane), m_sidebar);
        connect(row, &QAbstractButton::clicked, this, [this, pane] { setPane(pane); });
        // The enumerator's value is the index, here and in paneRow() and updateRows(), so m_rows
        // needs a slot for every value in allPanes.
        m_rows[size_t(pane)] = row;
        rows->addWidget(row);
    }
    sidebar->addLayout(rows);
    sidebar->addStretch();
    QLabel* version = brandLabel(QStringLiteral("Version ") + shortVersion(), brandFont(11, QFont::Normal), brandTertiary(), m_sidebar);
    version->setObjectName(QStringLiteral("version"));
    version->setContentsMargins(8, 12, 8, 14);
    sidebar->addWidget(version);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the panes wrap or stretch to it and scroll
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 52, 32, 24);
    column->setSpacing(0);
    m_paneHost = new PaneHost(content);
    column->addWidget(m_paneHost);
    column->addStretch();
    // Comes before auto-fill is switched off below, because setWidget() turns it on for the widget
    // it takes.
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the window's own background shows through
    m_scroll = scroll;

    m_paneHost->replace(makePane(m_state.pane), false);
    updateRows();
}

// Builds a new widget on every call; no pane is kept for reuse. A pane therefore starts from the
// state as it is at that moment.
QWidget* SettingsView::makePane(Pane pane)
{
    QWidget* root = paneRoot(pane);
    auto* layout = static_cast<QVBoxLayout*>(root->layout());
    switch (pane) {
    case Pane::ai:
        m_claudeLookedUp = false; // the assistant may have been installed or removed meanwhile
        layout->addWidget(new AIAgentPane(*this, root));
        break;
    case Pane::permissions:
        layout->addWidget(new PermissionsPane(*this, root));
        break;
    case Pane::updates:
        layout->addWidget(new UpdatesPane(*this, root));
        break;
    case Pane::about:
        layout->addWidget(new AboutPane(*this, root));
        break;
    }
    return root;
}

SettingsPaneRow* SettingsView::paneRow(Pane pane) const { return m_rows[size_t(pane)]; }

// The state changes first, since updateRows() reads it, and listeners hear of it last, when the
// new pane and the row highlights are in place. Choosing the current pane again does nothing and
// so doesn't rebuild it.
void SettingsView::setPane(Pane pane)
{
    if (pane == m_state.pane)
        return;
    m_state.pane = pane;
    m_paneHost->replace(makePane(pane), isVisible());
    updateRows();
    emit stateChanged();
}

// A pane that isn't current needs no work: setPane() builds it anew when it is next chosen.
void SettingsView::rebuildPane(Pane pane)
{
    if (pane == m_state.pane)
        m_paneHost->replace(makePane(pane), false);
}

// A supplied clock replaces the system's, which makes the relative dates in the update text
// repeatable.
QDateTime SettingsView::now() const { return m_peers.now ? m_peers.now() : QDateTime::currentDateTime(); }

// The first that applies wins: a running activity, then a waiting update, then the general text.
// That last one gains a "Last checked" sentence if a check has been recorded.
QString SettingsView::updateStatusText() const
{
    // Proving a download or installing takes a while: the pane says so meanwhile.
    if (const std::optional<QString>& activity = m_updates->activity())
        return *activity;
    if (m_updates->isUpdateWaiting())
        return QStringLiteral("Pixoranda installs it and relaunches the next time you’re away for a few minutes.");
    const QString automatic = QStringLiteral("Pixoranda keeps itself up to date: new versions install automatically.");
    const std::optional<QDateTime>& lastCheck = m_updates->lastCheck();
    if (!lastCheck)
        return automatic;
    return automatic + QStringLiteral(" Last checked ") + relativeDateText(*lastCheck, now()) + QStringLiteral(".");
}

// One action with two meanings. If an install can be started now, it is tried; otherwise the
// updater is asked to check, and without an updater nothing happens.
void SettingsView::checkNowOrRestart()
{
    if (m_updates->hasInstallNow())
        m_updates->tryInstall(true);
    else if (Updater* updater = m_updates->controller())
        updater->checkForUpdates();
}

void SettingsView::openLink(const QUrl& url) const
{
    if (m_peers.openURL)
        m_peers.openURL(url);
    else
        QDesktopServices::openUrl(url);
}

// Changes the flag held in the state and tells listeners; the stored preference, which the
// constructor reads, is not written here.
void SettingsView::setScreenRequested(bool requested)
{
    if (m_state.screenRequested == requested)
        return;
    m_state.screenRequested = requested;
    emit stateChanged();
}

void SettingsView::refreshPermissions() { m_probe->probe(); }

// An answer can come every second, so unchanged flags stop here; otherwise each tick would signal
// a change to every listener. The rows are brought up to date before the signal goes out.
void SettingsView::applyPermissions(PermissionFlags flags)
{
    if (flags.screenGranted == m_state.screenGranted && flags.accessGranted == m_state.accessGranted)
        return;
    m_state.screenGranted = flags.screenGranted;
    m_state.accessGranted = flags.accessGranted;
    updateRows();
    emit stateChanged();
}

void SettingsView::showOnboarding()
{
    if (m_onShowOnboarding)
        m_onShowOnboarding();
}

// Drops any earlier message along with the change, so that it doesn't linger beside the connected
// state.
void SettingsView::handleAIConnected()
{
    m_state.ai = AI::on;
    m_state.aiMessage.reset();
    emit stateChanged();
}

// Cheap to call after any change, as the row setters ignore values they already have. Only the
// Permissions row can carry the reminder.
void SettingsView::updateRows()
{
    for (const Pane pane : allPanes) {
        m_rows[size_t(pane)]->setSelected(pane == m_state.pane);
        m_rows[size_t(pane)]->setShowsReminder(pane == Pane::permissions && reminderDue());
    }
}

// Covers the whole view with the cached picture, so a repaint at the same size and pixel ratio
// only copies it.
void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPointF(), m_background.picture(size(), painterDevicePixelRatio(painter)));
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The same rectangle the background paints its panel in, so the controls sit on it. In a view
    // of 820 by 560 it is 220 by 544 at (8, 8), and the content gets the remaining 592.
    m_sidebar->setGeometry(SettingsBackground::sidebarRect(size()).toRect());
    m_scroll->setGeometry(contentIndent, 0, std::max(0, width() - contentIndent), height());
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing reads the flags while the window is closed; catch up at once when it opens.
    refreshPermissions();
    m_timer.start();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ends the polling until the next showEvent.
    m_timer.stop();
}

void SettingsView::mousePressEvent(QMouseEvent* event)
{
    // A press that no control took lands here: the window moves by its background.
    if (event->button() == Qt::LeftButton)
        if (QWindow* handle = window()->windowHandle()) {
            // The system takes over the drag from here. Without a native window handle, or with
            // another button, the press goes to the base class instead.
            handle->startSystemMove();
            return;
        }
    QWidget::mousePressEvent(event);
}

}
