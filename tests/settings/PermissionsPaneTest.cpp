/*
 * Checks the two permission rows: what they show for each combination of granted flags and stored
 * request, what their buttons do, how a long description is laid out, and how long a pressed
 * button lives. The tests drive a fixture whose view reads a fake probe and whose system actions
 * are recorded as strings. The request flag lives in the process-wide preferences, so a test that
 * depends on it sets or removes it before building the fixture.
 */
#include "platform/Preferences.h"
#include "settings/PermissionsPane.h"
#include "settings/SettingsView.h"
#include "support/SettingsFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::SettingsFixture;

namespace {

const QColor green(52, 199, 89);
const QColor grey(199, 199, 204);

// Switches first and searches afterwards, so the pointer belongs to the pane present after the
// switch. It is null if the view has none.
PermissionsPane* showPermissions(SettingsFixture& settings)
{
    settings.view->setPane(SettingsView::Pane::permissions);
    return settings.view->findChild<PermissionsPane*>();
}

// Matches the whole label, including the "…" character, and returns null when the row has no such
// button. Callers that click the result directly therefore rely on the row already being in the
// right state.
QAbstractButton* button(PermissionRow* row, const QString& label)
{
    for (QAbstractButton* candidate : row->findChildren<QAbstractButton*>())
        if (candidate->text() == label)
            return candidate;
    return nullptr;
}

}

TEST(PermissionsPane, EachRowFollowsItsFlagAndTheRequest)
{
    using Status = PermissionRow::Status;
    const Status allowed { green, QStringLiteral("Allowed"), {} };
    const Status notAllowed { grey, QStringLiteral("Not allowed"), { QStringLiteral("Allow…") } };
    const Status reopen { grey, QStringLiteral("Turned on? Pixoranda needs to reopen"),
        { QStringLiteral("Quit & Reopen"), QStringLiteral("Open Settings") } };
    struct Case {
        bool screen, access, requested;
        Status screenRow, accessRow;
    };
    SettingsFixture settings;
    // Fetched once for all eight cases, so the pane has to update its rows in place; a replaced
    // pane would leave this pointer dangling.
    PermissionsPane* pane = showPermissions(settings);
    ASSERT_NE(pane, nullptr);
    for (const auto& [screen, access, requested, screenRow, accessRow] : std::initializer_list<Case> {
             { true, true, false, allowed, allowed },
             { true, true, true, allowed, allowed }, // granted wins over the request
             { false, true, false, notAllowed, allowed },
             { false, true, true, reopen, allowed },
             { true, false, false, allowed, notAllowed },
             { true, false, true, allowed, notAllowed }, // never a reopen state for Accessibility
             { false, false, false, notAllowed, notAllowed },
             { false, false, true, reopen, notAllowed } }) {
        settings.tick({ screen, access });
        settings.view->setScreenRequested(requested);
        for (const auto& [kind, expected] : { std::pair { PermissionKind::screenRecording, screenRow },
                 std::pair { PermissionKind::accessibility, accessRow } }) {
            PermissionRow* row = pane->row(kind);
            EXPECT_EQ(row->shown(), expected) << screen << access << requested << int(kind);
            // The status only names its buttons, so the real child widgets are compared as well,
            // in order. A replaced button that is still waiting for deletion must already have
            // left the row, or its label would turn up here.
            QStringList shownButtons;
            for (QAbstractButton* b : row->findChildren<QAbstractButton*>())
                shownButtons.append(b->text());
            EXPECT_EQ(shownButtons, expected.buttons) << screen << access << requested << int(kind);
        }
    }
}

TEST(PermissionsPane, ButtonsAskTheSystemAndAllowMarksTheScreenRequest)
{
    // A request left in the preferences would start the screen row in the reopen state, which has
    // no "Allow…" button to press.
    Preferences::shared().remove(QStringLiteral("screenRecordingRequested"));
    SettingsFixture settings({ false, false });
    PermissionsPane* pane = showPermissions(settings);
    PermissionRow* screen = pane->row(PermissionKind::screenRecording);
    PermissionRow* access = pane->row(PermissionKind::accessibility);

    // Accessibility goes first to show that its request leaves the screen flag alone; after the
    // screen press the flag would be set either way.
    button(access, QStringLiteral("Allow…"))->click();
    EXPECT_FALSE(settings.view->state().screenRequested);
    button(screen, QStringLiteral("Allow…"))->click();
    EXPECT_TRUE(settings.view->state().screenRequested);
    EXPECT_EQ(screen->shown().caption, QStringLiteral("Turned on? Pixoranda needs to reopen"));
    // These two buttons exist only because the press above moved the row to the reopen state.
    button(screen, QStringLiteral("Open Settings"))->click();
    button(screen, QStringLiteral("Quit & Reopen"))->click();
    EXPECT_EQ(settings.actions, (std::vector<QString> { QStringLiteral("request accessibility"),
                                    QStringLiteral("request screen"), QStringLiteral("open screen"),
                                    QStringLiteral("quit and reopen") }));
}

TEST(PermissionsPane, AStoredRequestShowsTheReopenStateAtOnce)
{
    // Stored before the fixture exists, because the view picks the value up when it is built.
    // Nothing calls setScreenRequested here.
    Preferences::shared().setBool(QStringLiteral("screenRecordingRequested"), true);
    SettingsFixture settings({ false, true });
    EXPECT_EQ(showPermissions(settings)->row(PermissionKind::screenRecording)->shown().caption,
        QStringLiteral("Turned on? Pixoranda needs to reopen"));
    Preferences::shared().remove(QStringLiteral("screenRecordingRequested"));
}

TEST(PermissionsPane, ALongDescriptionWrapsAndTheTileStaysCentred)
{
    SettingsFixture settings({ true, false });
    settings.view->resize(820, 560);
    settings.view->show();
    PermissionsPane* pane = showPermissions(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.view->findChild<PermissionsPane*>()->isHidden(); }, 2000));
    // Applies the pending layout now, so the geometry read below is final.
    pane->layout()->activate();
    PermissionRow* access = pane->row(PermissionKind::accessibility);
    EXPECT_GT(access->height(), 48 + 15); // at least one more line than the row needs unwrapped
    const QRect tile = access->iconTile()->geometry();
    // QRect::center() works in whole pixels and rounds down. A tile 28 high at y 20 has its bottom
    // at 47 and its centre at 33, while half of a 68 high row is 34.0, hence the tolerance of one
    // pixel.
    EXPECT_NEAR(tile.center().y(), access->height() / 2.0, 1.0);
    EXPECT_EQ(tile.left(), 16);
}

TEST(PermissionsPane, AButtonThatChangesItsRowOutlivesItsOwnClick)
{
    // "Allow…" for Screen Recording turns the row to the reopen state, whose buttons replace it:
    // the pressed button must not be deleted while its click is still being delivered.
    SettingsFixture settings({ false, true });
    settings.view->resize(900, 620);
    settings.view->show();
    PermissionsPane* pane = showPermissions(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.view->findChild<PermissionsPane*>()->isHidden(); }, 2000));
    PermissionRow* screen = pane->row(PermissionKind::screenRecording);
    // A QPointer turns null when its object is destroyed, so it can be asked about the button
    // after the row has dropped it.
    QPointer<QAbstractButton> allow = button(screen, QStringLiteral("Allow…"));
    ASSERT_TRUE(allow);
    bool aliveAfterItsHandlers = false;
    // Connected after the row's own handler, so it runs once the row has changed.
    QObject::connect(allow, &QAbstractButton::clicked, [&] { aliveAfterItsHandlers = !allow.isNull(); });
    QTest::mouseClick(allow, Qt::LeftButton);
    EXPECT_TRUE(aliveAfterItsHandlers);
    EXPECT_TRUE(allow) << "deleted inside its own click";
    // At this point the old button is alive but no longer a child of the row, so the search misses
    // it and finds the new ones.
    EXPECT_EQ(button(screen, QStringLiteral("Allow…")), nullptr) << "no longer in the row";
    EXPECT_NE(button(screen, QStringLiteral("Quit & Reopen")), nullptr);
    // No event loop runs after the click, so the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(allow) << "gone once the click has returned";
}
