/*
 * Decides where the tour starts and then drives it. Button actions, dot clicks, permission answers
 * and assistant connections all change m_state, and rebuildContent then brings the widgets in line
 * with it. setStep changes only the step, its stored number and the glow, so its callers rebuild
 * afterwards. Permissions are never waited for: a probe is asked and its answer arrives later in
 * applyPermissions, which may advance the step.
 */
#include "onboarding/OnboardingView.h"

#include "mcp/MCPExtension.h"
#include "onboarding/Illustrations.h"
#include "onboarding/OnboardingGlow.h"
#include "onboarding/OnboardingPicture.h"
#include "onboarding/OnboardingStepDots.h"
#include "onboarding/Spring.h"
#include "platform/AppNotifications.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <cmath>

namespace pixoranda {

namespace {

const QString completedKey = QStringLiteral("onboarding.completed");
const QString stepKey = QStringLiteral("onboarding.step");
const QString resumeKey = QStringLiteral("onboarding.resume");
const QString screenRequestedKey = QStringLiteral("screenRecordingRequested");

}

void OnboardingView::initialStep(std::function<void(std::optional<OnboardingStep>)> decided)
{
    Preferences& preferences = Preferences::shared();
    LaunchState state;
    state.resume = preferences.boolValue(resumeKey, false);
    // Removed once read, so the stored step is resumed for a single launch; the next one starts an
    // unfinished tour at the intro again.
    preferences.remove(resumeKey);
    state.completed = preferences.boolValue(completedKey, false);
    state.storedStep = preferences.doubleValue(stepKey);
    state.screenGranted = hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid()));
    // In these cases the decision does not read accessGranted, so it can be given at once with
    // that flag still false.
    if (!state.completed || !state.screenGranted) {
        decided(decideInitialStep(state));
        return;
    }
    // Whether Accessibility is still on decides: asked without waiting, so a hung accessibility
    // bus delays the window, not the launch.
    auto* probe = new SystemPermissionProbe(QCoreApplication::instance());
    // Connected before the probe is asked, so that no answer is missed. The state is copied and
    // the callback moved into the handler because this function has returned by the time a later
    // answer arrives.
    connect(probe, &PermissionProbe::answered, probe, [probe, state, decided = std::move(decided)](PermissionFlags flags) mutable {
        // Deferred, because the probe is still emitting the signal that runs this handler.
        probe->deleteLater();
        state.accessGranted = flags.accessGranted;
        decided(decideInitialStep(state));
    });
    probe->probe();
}

std::optional<OnboardingStep> OnboardingView::decideInitialStep(const LaunchState& state)
{
    // A finished tour comes back only for a missing permission, with screen recording first; with
    // both granted there is nothing to show.
    if (state.completed) {
        if (!state.screenGranted)
            return OnboardingStep::screen;
        if (!state.accessGranted)
            return OnboardingStep::access;
        return std::nullopt;
    }
    if (!state.resume)
        return OnboardingStep::intro;
    const double stored = state.storedStep.value_or(0);
    // The number is stored as a double, so it must be whole and within 0 to 5 before the cast:
    // 2.5, -1 and 6 all give the intro.
    if (stored != std::floor(stored) || stored < 0 || stored > 5)
        return OnboardingStep::intro;
    const auto step = OnboardingStep(int(stored));
    // Without screen recording the tour cannot resume past its step: a stored 3 gives the screen
    // step, a stored 1 stays as it is. Missing accessibility does not hold it back.
    if (state.screenGranted || step == OnboardingStep::intro || step == OnboardingStep::screen)
        return step;
    return OnboardingStep::screen;
}

OnboardingView::OnboardingView(OnboardingStep step, std::function<void(bool)> onFinish, QWidget* parent)
    : OnboardingView(step, std::move(onFinish), Peers {}, parent)
{
}

OnboardingView::OnboardingView(OnboardingStep step, std::function<void(bool)> onFinish, Peers peers, QWidget* parent)
    : QWidget(parent)
    , m_onFinish(std::move(onFinish))
    , m_peers(std::move(peers))
{
    // Empty peers are filled in first, since the lines below already call the probe and the
    // lookup. An empty clock stays empty until the later step's scene is made.
    if (!m_peers.probe)
        m_peers.probe = std::make_unique<SystemPermissionProbe>();
    if (!m_peers.installClaudeExtension)
        m_peers.installClaudeExtension = [] { return pixoranda::installClaudeExtension(); };
    if (!m_peers.findClaudeDesktop)
        m_peers.findClaudeDesktop = [] { return pixoranda::findClaudeDesktop(); };

    // The first values, once for the life of the window: the last known answer, never a wait.
    const PermissionFlags flags = m_peers.probe->current();
    m_permissionsKnown = m_peers.probe->isKnown();
    m_state.step = step;
    m_state.screenGranted = flags.screenGranted;
    m_state.accessGranted = flags.accessGranted;
    m_state.screenRequested = Preferences::shared().boolValue(screenRequestedKey, false);
    lookUpClaude();

    // Both ends are equal at the start, so the glow rests at this step's centres until the first
    // move.
    m_glowFrom = m_glowTo = onboardingGlowCentres(step);
    m_glowMove.setStartValue(0.0);
    m_glowMove.setEndValue(1.0);
    m_glowMove.setDuration(400);
    m_glowMove.setEasingCurve(easeInOutCurve());
    connect(&m_glowMove, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_glowProgress = value.toDouble();
        update(QRect(0, 0, width(), int(onboardingGlowBandHeight)));
    });

    // Needs m_state and m_claude filled in, because it builds the first content and scene from
    // them. It also has to precede the first probe, whose answer updates the widgets made here.
    buildLayout();

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &OnboardingView::refresh);
    connect(m_peers.probe.get(), &PermissionProbe::answered, this, &OnboardingView::applyPermissions);
    if (!m_permissionsKnown)
        refresh();
    // Queued, so the handler runs later from the view's event loop and not inside the sender's
    // call.
    connect(&AppNotifications::shared(), &AppNotifications::aiConnected, this, &OnboardingView::handleAIConnected,
        Qt::QueuedConnection);
}

OnboardingView::~OnboardingView() = default;

void OnboardingView::lookUpClaude() { m_claude = m_peers.findClaudeDesktop(); m_state.claudeInstalled = m_claude.has_value(); }

void OnboardingView::refresh() { m_peers.probe->probe(); }

void OnboardingView::applyPermissions(PermissionFlags flags)
{
    // Nothing was known when the window was built: the first answer is where it starts, not a
    // permission that turned granted while its step was shown.
    if (!m_permissionsKnown) {
        m_permissionsKnown = true;
        m_state.screenGranted = flags.screenGranted;
        m_state.accessGranted = flags.accessGranted;
        rebuildContent();
        return;
    }
    // From here on only changes count. A permission that was withdrawn is recorded and the content
    // rebuilt, but the step stays.
    if (flags.screenGranted == m_state.screenGranted && flags.accessGranted == m_state.accessGranted)
        return;
    const bool wasScreenGranted = m_state.screenGranted;
    const bool wasAccessGranted = m_state.accessGranted;
    m_state.screenGranted = flags.screenGranted;
    m_state.accessGranted = flags.accessGranted;
    bool moved = false;
    if (m_state.step == OnboardingStep::screen && m_state.screenGranted && !wasScreenGranted) {
        m_state.aiMessage.reset();
        setStep(OnboardingStep::access);
        moved = true;
    }
    // Tested after the move above, so one answer granting both goes from screen through access to
    // ai. If accessibility had been granted earlier, the view stops at access, as nothing turned
    // granted there.
    if (m_state.step == OnboardingStep::access && m_state.accessGranted && !wasAccessGranted) {
        m_state.aiMessage.reset();
        setStep(OnboardingStep::ai);
        moved = true;
    }
    rebuildContent();
    // A move asks again, as every step change does; the answer finds nothing newly granted.
    if (moved)
        refresh();
}

void OnboardingView::go(OnboardingStep step)
{
    // Cleared even when the step stays the same, so choosing the current step again also removes
    // an old error message.
    m_state.aiMessage.reset();
    setStep(step);
    rebuildContent();
    refresh();
}

void OnboardingView::back()
{
    // The intro is step 0, and one less would be no valid step.
    if (m_state.step == OnboardingStep::intro)
        return;
    go(OnboardingStep(int(m_state.step) - 1));
}

void OnboardingView::setStep(OnboardingStep step)
{
    if (step == m_state.step)
        return;
    const OnboardingStep previous = m_state.step;
    m_state.step = step;
    Preferences::shared().setDouble(stepKey, int(step));
    // Looked up again on entry, so an assistant installed while the window was open is found.
    if (step == OnboardingStep::ai)
        lookUpClaude();

    // Starts from the centres as drawn now, so a step change in the middle of a move does not
    // jump. It must be computed before the target and the progress are overwritten.
    m_glowFrom = interpolatedGlowCentres(m_glowFrom, m_glowTo, m_glowProgress);
    m_glowTo = onboardingGlowCentres(step);
    m_glowProgress = 0;
    m_glowMove.stop();
    m_glowMove.start();
    (void)previous;
}

void OnboardingView::finish(bool tookShot)
{
    // Both preferences are written before the callback runs, so whatever it starts already finds
    // the tour completed and the step reset.
    Preferences::shared().setBool(completedKey, true);
    Preferences::shared().setDouble(stepKey, 0);
    if (m_onFinish)
        m_onFinish(tookShot);
}

void OnboardingView::allowScreenRecording()
{
    // Records "screenRecordingRequested" and asks; there is nothing to ask on X11.
    m_peers.actions.request(PermissionKind::screenRecording);
    // Stored, and read again by the constructor, so the request is remembered after a relaunch;
    // the accessibility request is kept only in m_state.
    Preferences::shared().setBool(screenRequestedKey, true);
    m_state.screenRequested = true;
    rebuildContent();
}

void OnboardingView::allowAccessibility()
{
    m_peers.actions.request(PermissionKind::accessibility);
    m_state.accessRequested = true;
    rebuildContent();
}

void OnboardingView::installInClaude()
{
    // A failure shows its reason and leaves the AI state alone. Success means only that the
    // extension was handed over: the state waits until handleAIConnected reports a connection.
    const std::expected<void, QString> installed = m_peers.installClaudeExtension();
    if (!installed) {
        m_state.aiMessage = QStringLiteral("Couldn’t build the extension: ") + installed.error();
    } else {
        m_state.aiMessage.reset();
        m_state.ai = AIState::waiting;
    }
    rebuildContent();
}

void OnboardingView::handleAIConnected()
{
    if (m_state.step != OnboardingStep::ai)
        return;
    // Set from whatever state the step was in, so a connection counts even if no install was
    // started here.
    m_state.ai = AIState::connected;
    rebuildContent();
}

void OnboardingView::pressPrimary()
{
    QAbstractButton* primary = primaryButton();
    if (primary && primary->isEnabled())
        primary->click();
}

void OnboardingView::perform(OnboardingAction action)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a new action.
    switch (action) {
    case OnboardingAction::none:
        return;
    case OnboardingAction::goScreen:
        return go(OnboardingStep::screen);
    case OnboardingAction::goAccess:
        return go(OnboardingStep::access);
    case OnboardingAction::goAI:
        return go(OnboardingStep::ai);
    case OnboardingAction::goLater:
        return go(OnboardingStep::later);
    case OnboardingAction::goDone:
        return go(OnboardingStep::done);
    case OnboardingAction::allowScreenRecording:
        return allowScreenRecording();
    case OnboardingAction::quitAndReopen:
        return m_peers.actions.quitAndReopen();
    case OnboardingAction::openScreenSettings:
        return m_peers.actions.openPrivacyPane(PermissionKind::screenRecording);
    case OnboardingAction::allowAccessibility:
        return allowAccessibility();
    case OnboardingAction::installInClaude:
        return installInClaude();
    case OnboardingAction::finishTakingShot:
        return finish(true);
    case OnboardingAction::finishLater:
        return finish(false);
    }
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first tick comes a full second after showing. Hiding stops the timer, so a hidden window
    // asks nothing.
    m_timer.start();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

}
