/*
 * Drives the background popover and a gradient well's colour dialog with real pointer clicks from
 * xdotool, because popup closing depends on the window system's delivery of a click. QPointers to
 * the popover and dialog turn null on deletion, which lets the test tell a closed window from a
 * dangling pointer.
 */
#include "controls/Popover.h"
#include "inspector/BackgroundSection.h"
#include "inspector/BackgroundsPanel.h"
#include "inspector/ColorDialogWell.h"
#include "support/ColumnFixture.h"
#include "support/Xdotool.h"

#include <QColorDialog>
#include <QTest>

namespace pixoranda::test {

namespace {

void clickAt(const QPoint& global)
{
    // The coordinates are global screen positions, and the wait runs the event loop so that the
    // click arrives before the caller checks its effect.
    xdotool({ "mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1" });
    QTest::qWait(150);
}

// A point of `inside` that `avoid` does not cover.
QPoint pointClearOf(const QRect& inside, const QRect& avoid)
{
    // Corners are tried 20 pixels inward. With a 100 by 100 rectangle at the origin whose right
    // half is covered, (79, 79) is rejected and (20, 79) is returned.
    for (const QPoint& p : { inside.bottomRight() - QPoint(20, 20), inside.bottomLeft() + QPoint(20, -20), inside.topRight() + QPoint(-20, 20),
             inside.topLeft() + QPoint(20, 20) })
        if (!avoid.contains(p))
            return p;
    // With the four corner points covered, the centre is returned even if it is covered too.
    return inside.center();
}

}

// A popup closes at the first click outside it; the colour dialog of a gradient well must take
// clicks while the popover stays, and the popover closes as a popup again once the dialog is gone.
TEST(BackgroundPopoverX11, TheColourDialogTakesClicksWhileThePopoverStays)
{
    FrameStyle style = withBackground(true);
    style.kind = FrameStyle::Kind::gradient;
    ColumnFixture column(makeCapture(), style);
    column.window.move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column.window));
    auto* section = column.section<BackgroundSection>(QStringLiteral("Background"));
    ASSERT_NE(section, nullptr);
    section->showAllBackgrounds();
    const QPointer<Popover> popover = section->popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.data()));
    EXPECT_TRUE(column.view->showsAllBackgrounds);

    ColorDialogWell* from = section->panel()->well(0);
    QTest::mouseClick(from, Qt::LeftButton);
    const QPointer<QColorDialog> dialog = from->dialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    // The point must lie outside the popover, or the click could land there and prove nothing
    // about the dialog.
    clickAt(pointClearOf(dialog->frameGeometry(), popover->frameGeometry()));
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible()) << "a click in the dialog leaves the popover";
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());

    dialog->close();
    QTest::qWait(100);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->windowType(), Qt::Popup);
    clickAt(column.window.mapToGlobal(QPoint(20, 1300)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover; }, 2000)) << "a popup again";
    EXPECT_FALSE(column.view->showsAllBackgrounds);
}

}
