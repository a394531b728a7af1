#include "onboarding/IllustrationPieces.h"
#include "onboarding/Loop.h"
#include "onboarding/OnboardingScenes.h"
#include "onboarding/OnboardingPicture.h"
#include "onboarding/OnboardingStepDots.h"
#include "onboarding/OnboardingView.h"
#include "platform/AppNotifications.h"
#include "platform/Preferences.h"
#include "settings/AllowedChip.h"
#include "settings/BrandButtons.h"
#include "support/FakeReduceMotion.h"
#include "support/GoldenImage.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

using Step = OnboardingStep;
using Kind = OnboardingButton::Kind;
using Action = OnboardingAction;

// Answers when the test says so, as the desktop's probe answers some time after it was asked.
class FakeProbe final : public PermissionProbe {
public:
    // `known` false plays a desktop that has not replied yet; `first` is then merely the guess
    // that current() hands out.
    FakeProbe(PermissionFlags first, bool known)
        : flags(first)
        , known(known)
    {
    }
    PermissionFlags current() override { return flags; }
    bool isKnown() const override { return known; }
    // Only counts the question. The reply comes when the test calls answer(), so a test can look
    // at the view between the two.
    void probe() override { ++asked; }
    // The flags are stored before the signal goes out, so a receiver that calls current() reads
    // the same values it was sent. `known` stays as it was.
    void answer(PermissionFlags now)
    {
        flags = now;
        emit answered(now);
    }
    PermissionFlags flags;
    bool known;
    int asked = 0;
};

const QString stepKey = QStringLiteral("onboarding.step");
const QString completedKey = QStringLiteral("onboarding.completed");

// Owns a view whose outside effects are replaced by counters and lists. The callbacks given to the
// view capture `this`, so a Fixture has to stay where it was built for as long as the view lives.
struct Fixture {
    // The defaults describe the plain case: nothing granted, Claude found, and a probe that
    // already has its answer.
    explicit Fixture(Step step, PermissionFlags flags = {}, bool claudeInstalled = true, bool known = true)
    {
        Preferences::shared().remove(stepKey);
        Preferences::shared().remove(completedKey);
        Preferences::shared().remove(QStringLiteral("screenRecordingRequested"));
        OnboardingView::Peers peers;
        auto fake = std::make_unique<FakeProbe>(flags, known);
        // Taken before the probe is moved into the peers, because the unique_ptr is empty
        // afterwards. The view's side owns the probe from then on, so this pointer is good only
        // while the view lives.
        probe = fake.get();
        peers.probe = std::move(fake);
        peers.actions.request = [this](PermissionKind kind) { requests.push_back(kind); };
        peers.actions.quitAndReopen = [this] { ++reopens; };
        peers.actions.openPrivacyPane = [this](PermissionKind kind) { panes.push_back(kind); };
        // installError is read on each call, not when the view is built, so one test can let an
        // attempt fail and the next succeed. The attempt is counted either way.
        peers.installClaudeExtension = [this]() -> std::expected<void, QString> {
            ++installs;
            if (installError)
                return std::unexpected(*installError);
            return {};
        };
        peers.findClaudeDesktop = [claudeInstalled]() -> std::optional<DesktopApplication> {
            if (!claudeInstalled)
                return std::nullopt;
            return DesktopApplication { QStringLiteral("claude-desktop.desktop"), {}, QStringLiteral("Claude") };
        };
        // A fixed time, so that whatever is drawn from it comes out the same on every run.
        peers.now = [] { return QDateTime(QDate(2026, 3, 9), QTime(9, 41)); };
        view = std::make_unique<OnboardingView>(step, [this](bool tookShot) { finished.push_back(tookShot); }, std::move(peers));
    }
    ~Fixture()
    {
        // The view goes first, while the lists its callbacks write to still exist; the keys are
        // removed after it, so a value it stores on its way out does not reach the next test.
        view.reset();
        Preferences::shared().remove(stepKey);
        Preferences::shared().remove(completedKey);
        Preferences::shared().remove(QStringLiteral("screenRecordingRequested"));
    }

    // Reads the row in order. Chips get a prefix so that a chip and a button with the same text
    // cannot be mistaken for each other, and widgets of other kinds are left out.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (QWidget* widget : view->buttonRow()) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                titles << button->text();
            else if (auto* chip = qobject_cast<AllowedChip*>(widget))
                titles << QStringLiteral("chip:") + chip->text();
        }
        return titles;
    }
    // Gives the first button with exactly this text, or null when there is none. Chips are not
    // found this way.
    QAbstractButton* rowButton(const QString& title) const
    {
        for (QWidget* widget : view->buttonRow())
            if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text() == title)
                return button;
        return nullptr;
    }
    // Empty when nothing has been stored, which differs from a stored 0.
    std::optional<double> storedStep() const { return Preferences::shared().doubleValue(stepKey); }

    FakeProbe* probe = nullptr;
    std::unique_ptr<OnboardingView> view;
    std::vector<PermissionKind> requests;
    std::vector<PermissionKind> panes;
    // One entry for each time the view finishes: true when the user chose to take a shot.
    std::vector<bool> finished;
    int reopens = 0;
    int installs = 0;
    std::optional<QString> installError;
};

}

TEST(OnboardingFlow, APermissionTurningGrantedMovesOnOnlyFromItsOwnStep)
{
    struct Case {
        const char* name;
        Step start;
        PermissionFlags first, answer;
        Step expected;
    };
    // The move needs a flag that turns from false to true and belongs to the step on show. With
    // both granted at once the flow goes past access to ai, while an answer that repeats { true,
    // false } on the screen step turns nothing and stays.
    for (const auto& [name, start, first, answer, expected] : std::initializer_list<Case> {
             { "screen granted on its step", Step::screen, { false, false }, { true, false }, Step::access },
             { "both in one answer", Step::screen, { false, false }, { true, true }, Step::ai },
             { "already granted on entering", Step::screen, { true, false }, { true, false }, Step::screen },
             { "access granted on its step", Step::access, { true, false }, { true, true }, Step::ai },
             { "access granted elsewhere", Step::intro, { true, false }, { true, true }, Step::intro },
             { "screen granted on the access step", Step::access, { false, false }, { true, false }, Step::access },
             { "withdrawn", Step::access, { true, true }, { true, false }, Step::access },
         }) {
        Fixture fixture(start, first);
        fixture.probe->answer(answer);
        EXPECT_EQ(fixture.view->step(), expected) << name;
        EXPECT_EQ(fixture.view->state().screenGranted, answer.screenGranted) << name;
        EXPECT_EQ(fixture.view->state().accessGranted, answer.accessGranted) << name;
        // A move asks again, and the next answer, the same, moves nothing further.
        const Step after = fixture.view->step();
        // The flags now equal the ones before, so nothing turns granted, even though the view may
        // stand on a new step.
        fixture.probe->answer(answer);
        EXPECT_EQ(fixture.view->step(), after) << name;
    }
}

TEST(OnboardingFlow, BackToAGrantedScreenStepOffersContinueAndStays)
{
    Fixture fixture(Step::screen, { false, false });
    fixture.probe->answer({ true, false });
    ASSERT_EQ(fixture.view->step(), Step::access);
    fixture.view->back();
    EXPECT_EQ(fixture.view->step(), Step::screen);
    EXPECT_GT(fixture.probe->asked, 0); // every step change asks again
    // The grant was already counted before going back, so the same answer is no new grant.
    // Otherwise the user could never stay on a step whose permission is given.
    fixture.probe->answer({ true, false });
    EXPECT_EQ(fixture.view->step(), Step::screen);
    EXPECT_EQ(fixture.rowTitles(), (QStringList { QStringLiteral("Continue"), QStringLiteral("chip:Screen Recording allowed") }));
    EXPECT_EQ(fixture.view->hintText(), QStringLiteral("You can change this anytime in your desktop’s settings."));
}

TEST(OnboardingFlow, EveryStepChangeIsStoredButNotTheFirstStep)
{
    Fixture fixture(Step::access);
    EXPECT_EQ(fixture.storedStep(), std::nullopt);
    fixture.view->go(Step::ai);
    // The step is stored as its number, counted from 0: ai is 3, and going back to access stores
    // 2.
    EXPECT_EQ(fixture.storedStep(), 3.0);
    fixture.view->back();
    EXPECT_EQ(fixture.storedStep(), 2.0);
    fixture.view->dots()->dot(Step::done)->click();
    EXPECT_EQ(fixture.view->step(), Step::done);
    EXPECT_EQ(fixture.storedStep(), 5.0);
    // Arriving at the last step does not complete the tour; that takes one of its finishing
    // buttons.
    EXPECT_FALSE(Preferences::shared().contains(completedKey));
}

TEST(OnboardingFlow, BackIsOfferedBetweenTheFirstAndTheLastTwoSteps)
{
    for (const Step step : allOnboardingSteps) {
        Fixture fixture(step);
        const bool expected = step == Step::screen || step == Step::access || step == Step::ai || step == Step::later;
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // every step here, since the window is never shown.
        EXPECT_EQ(!fixture.view->backButton()->isHidden(), expected) << int(step);
        if (expected) {
            fixture.view->backButton()->click();
            EXPECT_EQ(int(fixture.view->step()), int(step) - 1);
        }
    }
}

TEST(OnboardingFlow, EachStepShowsItsButtonsAndHint)
{
    using B = OnboardingButton;
    const B getStarted { Kind::primary, QStringLiteral("Get started"), Action::goScreen };
    struct Case {
        const char* name;
        OnboardingState state;
        std::vector<B> buttons;
        QString hint;
    };
    const auto state = [](Step step) { OnboardingState s; s.step = step; s.claudeInstalled = true; return s; };
    auto screenRequested = state(Step::screen);
    screenRequested.screenRequested = true;
    // Copied from the requested state, so this case also shows that a grant wins over an earlier
    // request: Continue and the chip replace Quit & Reopen.
    auto screenGranted = screenRequested;
    screenGranted.screenGranted = true;
    auto accessRequested = state(Step::access);
    accessRequested.accessRequested = true;
    auto accessGranted = state(Step::access);
    accessGranted.accessGranted = true;
    auto aiMissing = state(Step::ai);
    aiMissing.claudeInstalled = false;
    auto aiWaiting = state(Step::ai);
    aiWaiting.ai = OnboardingAIState::waiting;
    auto aiConnected = state(Step::ai);
    aiConnected.ai = OnboardingAIState::connected;
    // Keeps the waiting state and adds a message: the message takes the place of the hint, while
    // the buttons stay those of waiting.
    auto aiFailed = aiWaiting;
    aiFailed.aiMessage = QStringLiteral("Couldn’t build the extension: disk full");
    const QString unverified = QStringLiteral("Claude may say the extension is unverified. That’s expected until Pixoranda is signed for public release.");
    // onboardingContent() works from the state alone, so these cases need no window. Fields not
    // given in a button keep their defaults; the case without a client spells out that its button
    // is disabled and drawn at half opacity.
    for (const auto& [name, s, buttons, hint] : std::initializer_list<Case> {
             { "intro", state(Step::intro), { getStarted }, QStringLiteral("Takes about a minute. Two permissions, one optional step.") },
             { "screen, not asked", state(Step::screen), { { Kind::primary, QStringLiteral("Allow Screen Recording"), Action::allowScreenRecording } },
                 QStringLiteral("Opens your desktop’s privacy settings. You may need to reopen Pixoranda.") },
             { "screen, asked", screenRequested,
                 { { Kind::primary, QStringLiteral("Quit & Reopen"), Action::quitAndReopen },
                     { Kind::ghost, QStringLiteral("Open Settings"), Action::openScreenSettings },
                     { Kind::ghost, QStringLiteral("Skip"), Action::goAccess } },
                 QStringLiteral("Turned it on in your desktop’s settings? It takes effect after Pixoranda reopens.") },
             { "screen, granted", screenGranted,
                 { { Kind::primary, QStringLiteral("Continue"), Action::goAccess }, { Kind::chip, QStringLiteral("Screen Recording allowed") } },
                 QStringLiteral("You can change this anytime in your desktop’s settings.") },
             { "access, not asked", state(Step::access), { { Kind::primary, QStringLiteral("Allow Accessibility"), Action::allowAccessibility } },
                 QStringLiteral("Turns on your desktop’s accessibility support. Apps you start afterwards can be annotated with one click.") },
             { "access, asked", accessRequested,
                 { { Kind::primary, QStringLiteral("Allow Accessibility"), Action::allowAccessibility },
                     { Kind::ghost, QStringLiteral("Skip"), Action::goAI } },
                 QStringLiteral("Turns on your desktop’s accessibility support. Apps you start afterwards can be annotated with one click.") },
             { "access, granted", accessGranted,
                 { { Kind::primary, QStringLiteral("Continue"), Action::goAI }, { Kind::chip, QStringLiteral("Accessibility allowed") } },
                 QStringLiteral("You can change this anytime in your desktop’s settings.") },
             { "ai, idle", state(Step::ai),
                 { { Kind::primary, QStringLiteral("Install in Claude"), Action::installInClaude },
                     { Kind::ghost, QStringLiteral("Skip for now"), Action::goLater } },
                 unverified },
             { "ai, no client", aiMissing,
                 { { Kind::primary, QStringLiteral("Install in Claude"), Action::installInClaude, false, 0.5 },
                     { Kind::ghost, QStringLiteral("Skip for now"), Action::goLater } },
                 QStringLiteral("Claude Desktop isn’t installed. Get it from the Claude Desktop download page, or skip this for now.") },
             { "ai, waiting", aiWaiting,
                 { { Kind::busy, QStringLiteral("Waiting for Claude…") }, { Kind::ghost, QStringLiteral("Continue"), Action::goDone } },
                 QStringLiteral("Click Install in Claude’s dialog, then come back here.") },
             { "ai, failed", aiFailed,
                 { { Kind::busy, QStringLiteral("Waiting for Claude…") }, { Kind::ghost, QStringLiteral("Continue"), Action::goDone } },
                 QStringLiteral("Couldn’t build the extension: disk full") },
             { "ai, connected", aiConnected,
                 { { Kind::primary, QStringLiteral("Continue"), Action::goDone }, { Kind::chip, QStringLiteral("Connected to Claude") } },
                 QStringLiteral("Start a new chat in Claude and ask it to take a Pixoranda.") },
             { "later", state(Step::later), { { Kind::primary, QStringLiteral("Continue"), Action::goDone } },
                 QStringLiteral("Claude’s setup lives under AI Agent in Settings.") },
             { "done", state(Step::done),
                 { { Kind::primary, QStringLiteral("Take a Pixoranda"), Action::finishTakingShot },
                     { Kind::ghost, QStringLiteral("I’ll do it later"), Action::finishLater } },
                 QStringLiteral("Tip: every edit is copied automatically, just paste it anywhere.") },
         }) {
        const OnboardingContent content = onboardingContent(s);
        EXPECT_EQ(content.buttons, buttons) << name;
        EXPECT_EQ(content.hint, hint) << name;
    }
    // The empty eyebrows keep their line, so every title stands at one height.
    std::optional<QPoint> titleAt;
    for (const Step step : allOnboardingSteps) {
        Fixture fixture(step);
        const QLabel* title = fixture.view->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        const QPoint at = title->mapTo(fixture.view.get(), QPoint());
        // On the first pass there is no earlier position and the title is compared with itself;
        // from then on each step is held to the one before.
        EXPECT_EQ(at, titleAt.value_or(at)) << int(step);
        // 350 + 18 + 6 puts the title at y = 374, measured in the view's own coordinates.
        EXPECT_EQ(at, QPoint(64, 350 + 18 + 6));
        titleAt = at;
    }
}

TEST(OnboardingFlow, TheButtonRowFollowsTheStateWithItsLooks)
{
    Fixture fixture(Step::ai, {}, false);
    QAbstractButton* install = fixture.rowButton(QStringLiteral("Install in Claude"));
    ASSERT_NE(install, nullptr);
    EXPECT_FALSE(install->isEnabled());
    // The 0.5 of the button's description reaches the screen as an opacity effect on the widget,
    // apart from its being disabled.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(install->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
    auto* primary = qobject_cast<BrandPrimaryButtonStyle*>(install);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->fields().height, 46);
    EXPECT_EQ(primary->fields().fontSize, 16);
    EXPECT_EQ(primary->fields().cornerRadius, 12);

    Fixture installed(Step::ai);
    installed.view->installInClaude();
    auto* busy = qobject_cast<BrandPrimaryButtonStyle*>(installed.rowButton(QStringLiteral("Waiting for Claude…")));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->fields().busy);
    EXPECT_TRUE(busy->hasSpinner());
    // The busy button has the primary look but is not offered as the primary button, which leaves
    // Return nothing to press.
    EXPECT_EQ(installed.view->primaryButton(), nullptr);
    auto* ghost = qobject_cast<BrandGhostButtonStyle*>(installed.rowButton(QStringLiteral("Continue")));
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->fields().height, 46);
    EXPECT_EQ(ghost->fields().fontSize, 15);
}

TEST(OnboardingFlow, ReturnPressesThePrimaryButtonButNotWhileWaitingForClaude)
{
    Fixture fixture(Step::intro);
    fixture.view->show();
    // Key focus belongs to the active window, so the test waits for activation before it sends any
    // key.
    QApplication::setActiveWindow(fixture.view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.view.get()));
    QTest::keyClick(fixture.view.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.view->step(), Step::screen);
    // Key_Enter is the keypad's key and must act like Return. On the screen step the primary
    // button asks for the permission, so one request is recorded.
    QTest::keyClick(fixture.view.get(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.requests, std::vector { PermissionKind::screenRecording });

    fixture.view->go(Step::ai);
    QTest::keyClick(fixture.view.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.installs, 1);
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::waiting);
    // The second Return arrives while waiting. It must neither install again nor press the ghost
    // Continue, which would leave the ai step.
    QTest::keyClick(fixture.view.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.installs, 1);
    EXPECT_EQ(fixture.view->step(), Step::ai);
}

TEST(OnboardingFlow, InstallingShowsWhyItFailedUntilTheStepChanges)
{
    Fixture fixture(Step::ai);
    fixture.installError = QStringLiteral("No space left on device");
    fixture.view->installInClaude();
    // A failed attempt goes back to idle, so the install button is offered again and the reason
    // stands in the hint.
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::idle);
    EXPECT_EQ(fixture.view->hintText(), QStringLiteral("Couldn’t build the extension: No space left on device"));
    // Going on to later and back to ai is two step changes, and the message does not survive them.
    fixture.view->go(Step::later);
    fixture.view->back();
    EXPECT_EQ(fixture.view->state().aiMessage, std::nullopt);

    fixture.installError.reset();
    fixture.view->installInClaude();
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::waiting);
    EXPECT_EQ(fixture.view->state().aiMessage, std::nullopt);
    // Leaving and coming back keeps the AI state.
    fixture.view->go(Step::later);
    fixture.view->back();
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::waiting);
}

TEST(OnboardingFlow, AConnectionShowsOnlyOnTheAIStepFromAnyState)
{
    Fixture fixture(Step::access);
    // Posted while the access step is on show, so the view must let it pass; processEvents() gives
    // it the chance to arrive before the check.
    AppNotifications::shared().postAIConnected();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::idle);
    fixture.view->go(Step::ai);
    // Nothing was installed in this test, so the state goes from idle straight to connected
    // without waiting in between.
    AppNotifications::shared().postAIConnected();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.view->state().ai, OnboardingAIState::connected);
    EXPECT_EQ(fixture.rowTitles(), (QStringList { QStringLiteral("Continue"), QStringLiteral("chip:Connected to Claude") }));
}

TEST(OnboardingFlow, FinishingStoresTheTourAsCompleted)
{
    Fixture fixture(Step::ai);
    fixture.view->go(Step::done);
    fixture.rowButton(QStringLiteral("I’ll do it later"))->click();
    // One finish, with false for no shot taken.
    EXPECT_EQ(fixture.finished, std::vector { false });
    EXPECT_EQ(Preferences::shared().boolValue(completedKey), true);
    // Finishing sets the stored step back to 0, the first one, instead of leaving the 5 of the
    // done step.
    EXPECT_EQ(fixture.storedStep(), 0.0);
}

TEST(OnboardingFlow, ThePictureIsOneImageNamedForItsStepAndTheDotsNameTheirSteps)
{
    Fixture fixture(Step::screen);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(fixture.view->picture());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    // Without children, a screen reader meets one image with one name and not the pieces it is
    // drawn from.
    EXPECT_EQ(picture->childCount(), 0);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("A selection being dragged across a window, with the size label"));
    for (const Step step : allOnboardingSteps) {
        QAbstractButton* dot = fixture.view->dots()->dot(step);
        // Steps count from 0 but are read out from 1, so the last, number 5, is "Step 6 of 6".
        EXPECT_EQ(dot->accessibleName(), QStringLiteral("Step %1 of 6").arg(int(step) + 1));
        EXPECT_EQ(dot->isChecked(), step == Step::screen);
    }
    fixture.view->go(Step::later);
    EXPECT_TRUE(fixture.view->dots()->dot(Step::later)->isChecked());
    EXPECT_FALSE(fixture.view->dots()->dot(Step::screen)->isChecked());
}

TEST(OnboardingFlow, TheTimerTicksOnlyWhileShown)
{
    Fixture fixture(Step::intro);
    EXPECT_FALSE(fixture.view->isPolling());
    fixture.view->show();
    EXPECT_TRUE(fixture.view->isPolling());
    fixture.view->hide();
    EXPECT_FALSE(fixture.view->isPolling());
}

namespace {

// The areas a widget is asked to paint.
struct PaintRecorder : QObject {
    // The regions of all paint events are united, so one stray repaint is enough to widen the
    // bound checked later.
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // False passes the event on, so the widget still paints as usual while it is watched.
        return false;
    }
};

}

TEST(OnboardingFlow, AFrameOfThePictureRepaintsOnlyWhereItMovedNotTheWindow)
{
    // The band, texts and buttons around the picture stay as they are: neither the picture's
    // parents nor the window widen a frame's repaint.
    Fixture fixture(Step::intro);
    test::FakeReduceMotion reduceMotion;
    Loop* loop = fixture.view->picture()->scene();
    double seconds = 0.10 * loop->period();
    loop->setClock([&] { return seconds; });
    // A fake setting, so that reduced motion on the machine running the test cannot freeze the
    // scene.
    loop->setReduceMotion(&reduceMotion);
    fixture.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.view.get()));
    // Gives the paints that follow showing time to finish. The recorder is installed after them,
    // as a late full paint would count as part of the frame.
    QTest::qWait(50);

    PaintRecorder window;
    fixture.view->installEventFilter(&window);
    seconds = 0.11 * loop->period();
    // Steps the frame by hand. Should the timer fire as well, it finds the same clock value and so
    // the same phase.
    loop->advanceFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.painted.isEmpty(); }));

    QRegion pointerPlaces;
    for (const double phase : { 0.10, 0.11 }) {
        // As `move` goes from 0 to 1 the pointer travels from (246, 180) to (96, 88) in scene
        // points. Both its old and its new place must be repainted, the old one to wipe it out.
        const double move = introFrame(phase).move;
        // Scene points become the loop's pixels, widened outwards to whole ones, and are then
        // shifted into the window's coordinates, in which the recorder's regions are given.
        const QRect inLoop = loop->sceneTransform().mapRect(Pointer { 22 }.reach({ 96 + 150 * (1 - move), 88 + 92 * (1 - move) })).toAlignedRect();
        pointerPlaces += inLoop.translated(loop->mapTo(fixture.view.get(), QPoint()));
    }
    // Two pixels of slack on each side leave room for rounding and soft edges, yet far less than a
    // repaint of the whole picture would need.
    const QRect bound = pointerPlaces.boundingRect().adjusted(-2, -2, 2, 2);
    EXPECT_TRUE(bound.contains(window.painted.boundingRect()))
        << window.painted.boundingRect().width() << "×" << window.painted.boundingRect().height() << " painted";
}

TEST(OnboardingFlow, Goldens)
{
    struct Case {
        Step step;
        PermissionFlags flags;
        const char* name;
    };
    for (const auto& [step, flags, name] : std::initializer_list<Case> {
             { Step::intro, {}, "onboarding-flow-intro.png" },
             { Step::screen, { true, false }, "onboarding-flow-screen.png" },
             { Step::access, { true, false }, "onboarding-flow-access.png" },
             { Step::ai, { true, true }, "onboarding-flow-ai.png" },
             { Step::later, { true, true }, "onboarding-flow-later.png" },
             { Step::done, { true, true }, "onboarding-flow-done.png" },
         }) {
        Fixture fixture(step, flags);
        // Pinned on the view and picked up by the loop inside it, so the picture is drawn at the
        // same moment whatever the clock says.
        fixture.view->setProperty(Loop::illustrationPhaseProperty, 0.5);
        QImage image(600, 660, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; clearing them keeps places the view leaves unpainted
        // the same on each run.
        image.fill(Qt::transparent);
        fixture.view->render(&image);
        test::compareWithGolden(image, QString::fromLatin1(name));
    }
}

TEST(OnboardingFlow, APermissionAnswerKeepsTheRowsButtonsAndTheirFocus)
{
    // The poll answers every second. An answer that changes nothing the row shows keeps its very
    // widgets, so the focused one stays focused (Tab, wait, Space must not run Back).
    struct Case {
        const char* name;
        Step step;
        PermissionFlags first;
        std::optional<PermissionKind> asked; // pressed first: Skip is offered
        QString focused;
        PermissionFlags answer;
        QStringList row;       // after the answer
        QString focusedAfter;  // in the row, never Back
        bool sameWidgets;
    };
    const QString allowAccess = QStringLiteral("Allow Accessibility");
    const QString skip = QStringLiteral("Skip");
    const QString reopen = QStringLiteral("Quit & Reopen");
    // In the second case the screen permission is withdrawn: the state changes, but the access row
    // does not depend on it and must stay. In the last, Continue disappears because the grant is
    // gone, and focus has to land on the new primary button.
    for (const Case& c : std::initializer_list<Case> {
             { "unchanged", Step::access, { true, false }, PermissionKind::accessibility, skip, { true, false }, { allowAccess, skip }, skip, true },
             { "changed, not for this row", Step::access, { true, false }, PermissionKind::accessibility, skip, { false, false }, { allowAccess, skip }, skip, true },
             { "unchanged, the primary focused", Step::access, { true, false }, PermissionKind::accessibility, allowAccess, { true, false }, { allowAccess, skip }, allowAccess, true },
             { "withdrawn: the focused button goes", Step::screen, { true, true }, PermissionKind::screenRecording, QStringLiteral("Continue"), { false, true },
                 { reopen, QStringLiteral("Open Settings"), skip }, reopen, false },
         }) {
        Fixture fixture(c.step, c.first);
        // The request is made before the window is shown, as the asked state is what brings Skip
        // into the access row.
        if (c.asked == PermissionKind::accessibility)
            fixture.view->allowAccessibility();
        if (c.asked == PermissionKind::screenRecording)
            fixture.view->allowScreenRecording();
        fixture.view->show();
        QApplication::setActiveWindow(fixture.view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.view.get())) << c.name;
        QAbstractButton* focus = fixture.rowButton(c.focused);
        ASSERT_NE(focus, nullptr) << c.name;
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focus->hasFocus()) << c.name;
        const QList<QWidget*> before = fixture.view->buttonRow();
        // A QPointer turns null when its widget is deleted. Comparing addresses alone could miss a
        // new widget that was given the old one's place in memory.
        QList<QPointer<QWidget>> guarded(before.begin(), before.end());
        // Counts all descendants, so effects or helpers made again beside the kept buttons are
        // noticed too.
        const qsizetype children = fixture.view->findChildren<QObject*>().size();

        fixture.probe->answer(c.answer);
        QCoreApplication::processEvents();
        EXPECT_EQ(fixture.rowTitles(), c.row) << c.name;
        EXPECT_EQ(fixture.view->buttonRow() == before, c.sameWidgets) << c.name;
        if (c.sameWidgets) {
            for (const QPointer<QWidget>& widget : guarded)
                EXPECT_TRUE(widget) << c.name;
            EXPECT_EQ(fixture.view->findChildren<QObject*>().size(), children) << c.name << ": nothing made anew";
        }
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << c.name;
        // Back lies outside the row. If focus fell to it, the user's next Space would leave the
        // step.
        EXPECT_NE(focused, fixture.view->backButton()) << c.name;
        EXPECT_EQ(focused, fixture.rowButton(c.focusedAfter)) << c.name;
    }
}

TEST(OnboardingFlow, AButtonHeldDownThroughAnAnswerStillClicks)
{
    Fixture fixture(Step::access, { true, false });
    fixture.view->allowAccessibility();
    fixture.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixture.view.get()));
    QAbstractButton* skip = fixture.rowButton(QStringLiteral("Skip"));
    ASSERT_NE(skip, nullptr);
    const QPoint centre = skip->rect().center();
    QTest::mousePress(skip, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(skip->isDown());
    fixture.probe->answer({ true, false });
    // This answer does change the state, as the screen permission is withdrawn, but not the access
    // row; a rebuild here would destroy the button under the mouse.
    fixture.probe->answer({ false, false });
    QCoreApplication::processEvents();
    // Asserted and not just expected: were the button replaced, `skip` could point to a deleted
    // widget in the lines below.
    ASSERT_EQ(fixture.rowButton(QStringLiteral("Skip")), skip);
    EXPECT_TRUE(skip->isDown());
    // Press and release must reach the same widget to make a click, and this one carries out Skip,
    // which goes on to ai.
    QTest::mouseRelease(skip, Qt::LeftButton, {}, centre);
    EXPECT_EQ(fixture.view->step(), Step::ai);
}

TEST(OnboardingFlow, AWindowBuiltBeforeAnyAnswerStartsFromTheFirstOne)
{
    // Nothing known yet (the accessibility bus has not answered): the window shows its guess and
    // asks at once; the first answer is where it starts, so a granted permission does not move
    // the flow on by itself, while a later grant does.
    Fixture fixture(Step::access, { true, false }, true, false);
    // The one question comes from building the view, before it is shown or changes step.
    EXPECT_EQ(fixture.probe->asked, 1);
    // Access differs from the guess here, yet the first answer only sets the starting point, so
    // the step stays and the row offers Continue.
    fixture.probe->answer({ true, true });
    EXPECT_EQ(fixture.view->step(), Step::access);
    EXPECT_TRUE(fixture.view->state().accessGranted);
    EXPECT_EQ(fixture.rowTitles(), (QStringList { QStringLiteral("Continue"), QStringLiteral("chip:Accessibility allowed") }));

    Fixture later(Step::access, { true, false }, true, false);
    later.probe->answer({ true, false });
    // The starting point is now { true, false }, so access turning true is a real grant and moves
    // the flow to ai.
    later.probe->answer({ true, true });
    EXPECT_EQ(later.view->step(), Step::ai);
}
