#pragma once
#include "onboarding/OnboardingContent.h"
#include "onboarding/OnboardingStep.h"
#include "platform/DesktopApplication.h"
#include "platform/PermissionProbe.h"
#include "settings/PermissionActions.h"

#include <QDateTime>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace pixoranda {

class OnboardingButtonRow;
class OnboardingPicture;
class OnboardingStepDots;
class SpacedText;

// The content of the onboarding window: six steps through the two permissions, the optional link
// to the desktop assistant and a first capture, with the step's animated picture over a warm
// band. It polls the permissions once a second while it is shown and moves on by itself when the
// permission its step waits for becomes granted. Every step change is stored, so a relaunch can
// resume; the callback learns whether the user asked to take a first screenshot right away.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    using AIState = OnboardingAIState;

    // What the launch decision reads: the stored preferences and both permissions.
    struct LaunchState {
        bool completed = false;
        bool resume = false;
        std::optional<double> storedStep;
        bool screenGranted = false;
        bool accessGranted = false;
    };

    // Hands `decided` the step to show at launch, or none when the onboarding is not due; at once
    // unless the tour was completed, else when the accessibility bus has answered. Reads and
    // removes "onboarding.resume" at once.
    static void initialStep(std::function<void(std::optional<OnboardingStep>)> decided);
    static std::optional<OnboardingStep> decideInitialStep(const LaunchState& state);

    // The rest of the system as the view sees it; the process's own where a field is empty.
    struct Peers {
        std::unique_ptr<PermissionProbe> probe; // the desktop's when null
        PermissionActions actions;
        // Builds the extension bundle and hands it to the assistant (the agent server's installer).
        std::function<std::expected<void, QString>()> installClaudeExtension;
        // The assistant's desktop entry (the agent server's lookup).
        std::function<std::optional<DesktopApplication>()> findClaudeDesktop;
        // The wall clock, which the tray picture shows.
        std::function<QDateTime()> now;
    };

    OnboardingView(OnboardingStep step, std::function<void(bool tookShot)> onFinish, QWidget* parent = nullptr);
    OnboardingView(OnboardingStep step, std::function<void(bool tookShot)> onFinish, Peers peers, QWidget* parent = nullptr);
    ~OnboardingView() override;

    const OnboardingState& state() const { return m_state; }
    OnboardingStep step() const { return m_state.step; }
    const OnboardingContent& content() const { return m_content; }

    // Asks both permissions again; the answer may move the flow on (see applyPermissions).
    void refresh();
    // The probe's answer: a permission that turned granted while its step is shown moves to the
    // next step (both in one answer on the screen step end on the AI step).
    void applyPermissions(PermissionFlags flags);
    void go(OnboardingStep step);
    void back();
    // Marks the tour completed and hands the choice to the callback.
    void finish(bool tookShot);
    void allowScreenRecording();
    void allowAccessibility();
    void installInClaude();
    // An assistant connected: the AI step shows it; every other step ignores it.
    void handleAIConnected();
    // Return: the step's primary button, when it has one that is enabled.
    void pressPrimary();

    bool isPolling() const { return m_timer.isActive(); }
    OnboardingPicture* picture() const { return m_picture; }
    OnboardingStepDots* dots() const { return m_dots; }
    QAbstractButton* backButton() const { return m_back; }
    // The button row as shown: buttons and the chip, in order.
    QList<QWidget*> buttonRow() const;
    QAbstractButton* primaryButton() const;
    QString hintText() const;

    // One frame of a step change in progress (glow, both pictures, texts): for the benchmark.
    void paintChangeFrame(QPainter& painter, double progress);

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildLayout();
    void setStep(OnboardingStep step);
    void rebuildContent();
    void perform(OnboardingAction action);
    void lookUpClaude();
    void placeColumn();

    std::function<void(bool)> m_onFinish;
    Peers m_peers;
    OnboardingState m_state;
    OnboardingContent m_content;
    std::optional<DesktopApplication> m_claude;
    QTimer m_timer;

    OnboardingGlowCentres m_glowFrom;
    OnboardingGlowCentres m_glowTo;
    double m_glowProgress = 1;
    QVariantAnimation m_glowMove;
    // The band as last drawn at rest, for the frames of the scene in front of it.
    QImage m_glowPicture;
    OnboardingGlowCentres m_glowPictureCentres;

    OnboardingPicture* m_picture = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_eyebrow = nullptr;
    QLabel* m_title = nullptr;
    SpacedText* m_body = nullptr;
    OnboardingButtonRow* m_buttons = nullptr;
    QLabel* m_hint = nullptr;
    QAbstractButton* m_back = nullptr;
    OnboardingStepDots* m_dots = nullptr;
    bool m_contentShown = false;
    bool m_permissionsKnown = true;
};

}
