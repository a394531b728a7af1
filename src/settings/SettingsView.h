#pragma once
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedWidget;
class QListWidget;

namespace pixoranda {

// The root view of the settings window: a list of panes on the left, the selected pane on the
// right. It owns its state for as long as the window lives and keeps the two permission flags
// current with a one-second timer. The panes here are plain; the full panes replace them.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    enum class Pane { ai, permissions, updates, about };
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

    static QString title(Pane pane);

    // onShowOnboarding asks the application to show the welcome tour again.
    explicit SettingsView(std::function<void()> onShowOnboarding, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    void setPane(Pane pane);
    // The timer's tick: probes both permissions again.
    void refreshPermissions();
    // The About pane's "Show Welcome Tour" button.
    void showOnboarding();

private:
    void handleAIConnected();

    std::function<void()> m_onShowOnboarding;
    State m_state;
    QListWidget* m_sidebar = nullptr;
    QStackedWidget* m_panes = nullptr;
};

}
