/*
 * Maps the onboarding state to the texts, buttons and glow positions of one step.
 * onboardingContent picks the step and hands the three that depend on more than the step to their
 * own helpers, which choose buttons and hint from the flags. Nothing is stored or performed here:
 * a button only carries an action, and the goX actions on the buttons form the route through the
 * steps. Equal states give equal content, which lets OnboardingButtonRow skip a row that has not
 * changed.
 */
#include "onboarding/OnboardingContent.h"

namespace pixoranda {

namespace {

using Kind = OnboardingButton::Kind;
using Action = OnboardingAction;

// These helpers leave enabled and opacity at their defaults, true and 1; a button that needs other
// values is changed after it is made.
OnboardingButton primary(const QString& title, Action action) { return { Kind::primary, title, action }; }
OnboardingButton ghost(const QString& title, Action action) { return { Kind::ghost, title, action }; }
OnboardingButton chip(const QString& title) { return { Kind::chip, title, Action::none }; }

const QString changeAnytime = QStringLiteral("You can change this anytime in your desktop’s settings.");

// Granted is tested before requested, so once access is there the reopen choices disappear even
// though the request flag is still set. Both the granted Continue and the requested Skip lead to
// the access step.
OnboardingContent screenContent(const OnboardingState& state)
{
    // The two empty braces are the buttons and the hint, in member order; each branch below fills
    // both.
    OnboardingContent content { QStringLiteral("A selection being dragged across a window, with the size label"),
        QStringLiteral("Permission 1 of 2"), QStringLiteral("Let Pixoranda see your screen"),
        QStringLiteral("Pixoranda needs this to take screenshots of the windows and areas you pick. Nothing is recorded or uploaded."),
        {}, {} };
    if (state.screenGranted) {
        content.buttons = { primary(QStringLiteral("Continue"), Action::goAccess), chip(QStringLiteral("Screen Recording allowed")) };
        content.hint = changeAnytime;
    } else if (state.screenRequested) {
        // The permission may only show after a restart, so reopening is the primary choice here.
        // Skip first appears in this branch: before a request the only button is the one that
        // asks.
        content.buttons = { primary(QStringLiteral("Quit & Reopen"), Action::quitAndReopen),
            ghost(QStringLiteral("Open Settings"), Action::openScreenSettings), ghost(QStringLiteral("Skip"), Action::goAccess) };
        content.hint = QStringLiteral("Turned it on in your desktop’s settings? It takes effect after Pixoranda reopens.");
    } else {
        content.buttons = { primary(QStringLiteral("Allow Screen Recording"), Action::allowScreenRecording) };
        content.hint = QStringLiteral("Opens your desktop’s privacy settings. You may need to reopen Pixoranda.");
    }
    return content;
}

OnboardingContent accessContent(const OnboardingState& state)
{
    OnboardingContent content { QStringLiteral("A card outlined on hover, then boxed with step 1 after a click"),
        QStringLiteral("Permission 2 of 2"), QStringLiteral("Annotate with a single click"),
        QStringLiteral("Pixoranda reads the cards, buttons and labels on screen, so one click draws a perfect box around the right thing."),
        {}, {} };
    if (state.accessGranted) {
        // Same kind and title as the screen step's Continue, so the row can keep that widget and
        // its focus while the action changes from goAccess to goAI.
        content.buttons = { primary(QStringLiteral("Continue"), Action::goAI), chip(QStringLiteral("Accessibility allowed")) };
        content.hint = changeAnytime;
    } else {
        content.buttons = { primary(QStringLiteral("Allow Accessibility"), Action::allowAccessibility) };
        // As on the screen step, skipping is offered only after the permission has been asked for.
        // The primary button stays, so the request can be repeated.
        if (state.accessRequested)
            content.buttons.push_back(ghost(QStringLiteral("Skip"), Action::goAI));
        content.hint = QStringLiteral(
            "Turns on your desktop’s accessibility support. Apps you start afterwards can be annotated with one click.");
    }
    return content;
}

OnboardingContent aiContent(const OnboardingState& state)
{
    OnboardingContent content { QStringLiteral("Pixoranda connecting to Claude Desktop"), QStringLiteral("Optional"),
        QStringLiteral("Connect your AI agent"),
        QStringLiteral("Let Claude capture, annotate and export screenshots with Pixoranda, just by asking. Works with Claude Desktop for now."),
        {}, {} };
    switch (state.ai) {
    case OnboardingAIState::idle: {
        OnboardingButton install = primary(QStringLiteral("Install in Claude"), Action::installInClaude);
        // Without Claude the button stays visible but disabled at half opacity, and the hint
        // explains why. Skip for now keeps its defaults, so there is still a way on.
        install.enabled = state.claudeInstalled;
        install.opacity = state.claudeInstalled ? 1 : 0.5;
        // Skipping goes to the later step, which explains how to connect afterwards. The waiting
        // and connected states bypass it and go straight to done.
        content.buttons = { install, ghost(QStringLiteral("Skip for now"), Action::goLater) };
        content.hint = state.claudeInstalled
            ? QStringLiteral("Claude may say the extension is unverified. That’s expected until Pixoranda is signed for public release.")
            : QStringLiteral("Claude Desktop isn’t installed. Get it from the Claude Desktop download page, or skip this for now.");
        break;
    }
    case OnboardingAIState::waiting:
        // This Continue is a ghost, while the connected state's is primary. The kinds differ, so
        // the row makes a new widget for it when Claude connects.
        content.buttons = { { Kind::busy, QStringLiteral("Waiting for Claude…"), Action::none },
            ghost(QStringLiteral("Continue"), Action::goDone) };
        content.hint = QStringLiteral("Click Install in Claude’s dialog, then come back here.");
        break;
    case OnboardingAIState::connected:
        content.buttons = { primary(QStringLiteral("Continue"), Action::goDone), chip(QStringLiteral("Connected to Claude")) };
        content.hint = QStringLiteral("Start a new chat in Claude and ask it to take a Pixoranda.");
        break;
    }
    // Comes after the switch so that a message replaces the hint of whichever state was chosen. A
    // message that is set but empty also replaces it, leaving the hint blank.
    if (state.aiMessage)
        content.hint = *state.aiMessage;
    return content;
}

}

OnboardingContent onboardingContent(const OnboardingState& state)
{
    switch (state.step) {
    case OnboardingStep::intro:
        // The empty second value is the eyebrow, which this step and done leave blank.
        return { QStringLiteral("A screenshot being annotated with one click"), {}, QStringLiteral("Welcome to Pixoranda"),
            QStringLiteral("Capture any screen, click to annotate, add a background, and it’s presentation-ready and on your clipboard in seconds."),
            { primary(QStringLiteral("Get started"), Action::goScreen) },
            QStringLiteral("Takes about a minute. Two permissions, one optional step.") };
    case OnboardingStep::screen:
        return screenContent(state);
    case OnboardingStep::access:
        return accessContent(state);
    case OnboardingStep::ai:
        return aiContent(state);
    case OnboardingStep::later:
        return { QStringLiteral("The Pixoranda menu bar menu with Settings highlighted"), QStringLiteral("No problem"),
            QStringLiteral("Connect Claude anytime"),
            QStringLiteral("Click the Pixoranda icon in your system tray, choose Settings…, then Connect next to Claude Desktop whenever you’re ready."),
            { primary(QStringLiteral("Continue"), Action::goDone) }, QStringLiteral("Claude’s setup lives under AI Agent in Settings.") };
    case OnboardingStep::done:
        return { QStringLiteral("Pixoranda icon with a checkmark"), {}, QStringLiteral("That’s all. You’re ready."),
            QStringLiteral("Press Ctrl+Alt+Super+4 anytime to capture. Pixoranda waits in your system tray whenever you need it."),
            { primary(QStringLiteral("Take a Pixoranda"), Action::finishTakingShot),
                ghost(QStringLiteral("I’ll do it later"), Action::finishLater) },
            QStringLiteral("Tip: every edit is copied automatically, just paste it anywhere.") };
    }
    // Reached only by a value outside the enumeration; it gives blank texts and no buttons.
    return {};
}

OnboardingGlowCentres onboardingGlowCentres(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::intro:
    case OnboardingStep::done:
        // Fractions of the band's width and height: in a window 800 wide, with a band 390 high,
        // 0.85 and 0 put the first glow at (680, 0), and 0.1 and 0.12 put the second at (80,
        // 46.8).
        return { { 0.85, 0 }, { 0.1, 0.12 } };
    case OnboardingStep::screen:
        return { { 0.8, 0.08 }, { 0.08, 0 } };
    case OnboardingStep::access:
        return { { 0.88, 0 }, { 0.12, 0.2 } };
    case OnboardingStep::ai:
        return { { 0.82, 0.1 }, { 0, 0.04 } };
    case OnboardingStep::later:
        return { { 0.8, 0.06 }, { 0.06, 0.1 } };
    }
    return {};
}

bool onboardingHasBack(OnboardingStep step)
{
    // Only intro and done have no Back; the later step does.
    return step == OnboardingStep::screen || step == OnboardingStep::access || step == OnboardingStep::ai
        || step == OnboardingStep::later;
}

}
