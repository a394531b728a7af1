#pragma once
#include "platform/PermissionProbe.h"
#include "platform/Permissions.h"
#include "settings/AIAgentPeers.h"
#include "settings/PermissionActions.h"
#include "settings/SettingsBackground.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;

namespace pixoranda {

class PaneHost;
class UpdateController;
class SettingsPaneRow;
class StatusDot;

// The rest of the system as the panes see it; the process's own unless a test gives others.
struct SettingsPeers {
    UpdateController* updates = nullptr; // the shared controller when null
    std::function<void(const QUrl&)> openURL; // the desktop's default handler when empty
    std::function<QDateTime()> now;           // the wall clock when empty
    AIAgentPeers ai;
};

// The content of the settings window: a floating sidebar that lists the panes, and the selected
// pane over a warm white background. It owns its state for as long as the window lives (the window
// is kept after closing) and keeps the two permission flags current while it is shown.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    enum class Pane { ai, permissions, updates, about };
    static constexpr std::array<Pane, 4> allPanes { Pane::ai, Pane::permissions, Pane::updates, Pane::about };
    enum class AI { off, waiting, on };
    struct CheckResult {
        enum class Kind { ok, problem, none };
        Kind kind = Kind::none;
        QDateTime date;  // for ok
        QString message; // for problem
        bool operator==(const CheckResult&) const = default;
    };
    struct State {
        Pane pane = Pane::ai;
        AI ai = AI::off;
        std::optional<QString> aiMessage;
        CheckResult checkResult;
        bool checking = false;
        bool copiedSetup = false;
        bool screenGranted = false;
        bool accessGranted = false;
        bool screenRequested = false;
        bool confirmDisconnect = false;
    };

    static QString rawValue(Pane pane);
    static QString title(Pane pane);
    // The pane's symbol (SymbolIcons) and its tint; no tint takes the text colour.
    static QString icon(Pane pane);
    static std::optional<QColor> iconTint(Pane pane);

    // The About pane's links; absent in this configuration, so it shows neither.
    static const std::optional<QUrl>& websiteURL();
    static const std::optional<QUrl>& privacyPolicyURL();
    // The version shown at the foot of the sidebar: the given version, "?" when it is empty.
    static QString shortVersion();
    static QString shortVersion(const QString& version);
    // The short version and the build number: "1.2 (build 345)", "?" for a missing build.
    static QString versionWithBuild();
    static QString versionWithBuild(const QString& shortVersion, const QString& build);
    // A new message to the support address, when the build has one.
    static std::optional<QUrl> supportMailURL(const QString& address);

    // The pieces every pane is built from.
    // Title 24 heavy and an optional 13-point subtitle, in a column with spacing 4.
    static QWidget* paneHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt);
    // A small upper-case group caption.
    static QWidget* sectionLabel(const QString& caption);
    // A title with an optional capsule chip, and an optional wrapping note under them.
    static QWidget* statusRow(const QString& title, const std::optional<QString>& chip, const QColor& chipFill,
        const QColor& chipText, const std::optional<QString>& note);
    // A 7-point dot and a 12-point caption beside it.
    static StatusDot* statusDot(const QColor& color, const QString& text);

    // onShowOnboarding asks the application to show the welcome tour again.
    explicit SettingsView(std::function<void()> onShowOnboarding, QWidget* parent = nullptr);
    SettingsView(std::function<void()> onShowOnboarding, std::unique_ptr<PermissionProbe> probe,
        PermissionActions actions, SettingsPeers peers = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    const State& state() const { return m_state; }
    // Shows another pane with the pane change's fade; choosing the shown pane does nothing.
    void setPane(Pane pane);
    void setScreenRequested(bool requested);
    // The Permissions row carries a dot while either permission is missing.
    bool reminderDue() const { return !m_state.screenGranted || !m_state.accessGranted; }
    // The once-a-second tick: asks both permissions again; the flags change when the answer comes.
    void refreshPermissions();
    // Whether the tick runs (only while the view is shown).
    bool isPolling() const { return m_timer.isActive(); }
    // The About pane's "Show Welcome Tour" button.
    void showOnboarding();

    // Updates pane.
    UpdateController& updateController() const { return *m_updates; }
    QString updateStatusText() const;
    // Installs the waiting update at once, else starts a check the user sees, else nothing.
    void checkNowOrRestart();
    // Opens an address with the desktop's default handler.
    void openLink(const QUrl& url) const;

    // AI Agent pane.
    struct StatusLine {
        QColor color;
        QString text;
        bool operator==(const StatusLine&) const = default;
    };
    StatusLine aiStatusLine() const;
    std::optional<DesktopApplication> claudeDesktop() const;
    bool isClaudeDesktopInstalled() const { return claudeDesktop().has_value(); }
    // Connect: builds the extension and hands it to the desktop assistant.
    void connectClaude();
    // Check Connection: the self-test, then the socket probe; `checking` until both are done.
    void startConnectionCheck();
    void finishConnectionCheck(bool ready, const nlohmann::json& report);
    // Disconnect only asks; the alert's "Open Claude" disconnects.
    void askToDisconnect();
    QMessageBox* disconnectAlert() const { return m_disconnectAlert; }
    void disconnectClaude();
    void copySetup();
    const AIAgentPeers& aiPeers() const { return m_peers.ai; }

    const PermissionActions& permissionActions() const { return m_actions; }
    PaneHost* paneHost() const { return m_paneHost; }
    SettingsPaneRow* paneRow(Pane pane) const;

signals:
    // Any field of the state changed.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildLayout();
    QWidget* makePane(Pane pane);
    void applyPermissions(PermissionFlags flags);
    void handleAIConnected();
    void updateRows();
    void rebuildPane(Pane pane);
    QDateTime now() const;

    std::function<void()> m_onShowOnboarding;
    std::unique_ptr<PermissionProbe> m_probe;
    PermissionActions m_actions;
    SettingsPeers m_peers;
    UpdateController* m_updates = nullptr;
    QMessageBox* m_disconnectAlert = nullptr;
    // The assistant's desktop entry, looked up once per view: the pane reads it on every change.
    mutable std::optional<DesktopApplication> m_claude;
    mutable bool m_claudeLookedUp = false;
    State m_state;
    QTimer m_timer;
    SettingsBackground m_background;
    QWidget* m_sidebar = nullptr;
    std::array<SettingsPaneRow*, 4> m_rows {};
    QWidget* m_scroll = nullptr;
    PaneHost* m_paneHost = nullptr;
};

}
