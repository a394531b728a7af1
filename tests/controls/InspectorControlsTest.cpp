/*
 * Drives the inspector's small widgets with calls, keys and mouse events, and checks what they
 * show and what they report. A QSignalSpy separates the two directions: showing a value must emit
 * nothing, while a user's action must emit its signal. Where pixels or sizes matter, the test
 * makes its own reference, such as a card painted in one piece or a plain QLabel. Stack widgets
 * with a parent are declared after it, so they are destroyed first and the parent does not delete
 * them again.
 */
#include "controls/HexColorField.h"
#include "controls/IconButton.h"
#include "controls/InspectorCard.h"
#include "controls/InfoButton.h"
#include "controls/InspectorLook.h"
#include "controls/InspectorSection.h"
#include "controls/OverlayScrollBar.h"
#include "controls/Readout.h"
#include "controls/RotateControls.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "model/HexColor.h"
#include "support/GoldenImage.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace pixoranda {

TEST(Readout, RoundsHalvesAwayFromZeroOrCutsAndReadsNonFiniteAsZero)
{
    struct Case {
        double value;
        long long rounded;
        long long truncated;
    };
    // The halves pin down the rounding: 12.5 gives 13 where rounding to even would give 12, and
    // -44.5 gives -45 where floor(x + 0.5) would give -44. Cutting goes towards zero, so -44.5
    // gives -44. Infinity reads as 0, but the finite 1e300 is held at 9e18, which still fits a
    // long long.
    for (const Case& c : std::initializer_list<Case> {
             { 59.9, 60, 59 },
             { 44.5, 45, 44 },
             { -44.5, -45, -44 },
             { 12.5, 13, 12 },
             { -18.5, -19, -18 },
             { 62.5, 63, 62 },
             { std::nan(""), 0, 0 },
             { std::numeric_limits<double>::infinity(), 0, 0 },
             { 1e300, 9'000'000'000'000'000'000LL, 9'000'000'000'000'000'000LL },
         }) {
        EXPECT_EQ(roundedReadout(c.value), c.rounded) << c.value;
        EXPECT_EQ(truncatedReadout(c.value), c.truncated) << c.value;
    }
    EXPECT_EQ(readoutText(-19, QStringLiteral("°")), QStringLiteral("-19°"));
}

TEST(HexColorField, ReturnCommitsCanonicalTextAndBadTextShowsTheError)
{
    struct Case {
        const char* typed;
        std::optional<QString> canonical;
    };
    // Surrounding spaces, lower case and a missing "#" are accepted, and three digits are doubled:
    // "f5a" becomes FF55AA. Five digits, other letters and empty input are errors.
    for (const Case& c : std::initializer_list<Case> {
             { "#ff5a1f", QStringLiteral("#FF5A1F") },
             { "ff5a1f", QStringLiteral("#FF5A1F") },
             { "  FF5A1F  ", QStringLiteral("#FF5A1F") },
             { "f5a", QStringLiteral("#FF55AA") },
             { "#F5A", QStringLiteral("#FF55AA") },
             { "ff5a1", std::nullopt },
             { "zzzzzz", std::nullopt },
             { "#", std::nullopt },
             { "", std::nullopt },
         }) {
        // A new field for each case keeps the error of one from reaching the next.
        HexColorField field(QStringLiteral("Colour"), Color::grey(1));
        QSignalSpy picked(&field, &HexColorField::colorPicked);
        field.field()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(field.field(), Qt::Key_Return);
        if (c.canonical) {
            // The next line takes the first emission, so an empty spy has to end the test here.
            ASSERT_EQ(picked.size(), 1) << c.typed;
            EXPECT_EQ(hexString(picked.at(0).at(0).value<Color>()), *c.canonical) << c.typed;
            EXPECT_EQ(field.field()->text(), *c.canonical) << c.typed;
            EXPECT_FALSE(field.invalid()) << c.typed;
            // The field is never shown, so the message is asked for its own hidden state;
            // isVisible() would be false even with an error.
            EXPECT_TRUE(field.message()->isHidden()) << c.typed;
        } else {
            EXPECT_EQ(picked.size(), 0) << c.typed;
            EXPECT_TRUE(field.invalid()) << c.typed;
            EXPECT_FALSE(field.message()->isHidden()) << c.typed;
            EXPECT_EQ(field.message()->text(), QStringLiteral("Use 6 hex digits, like #FF5A1F."));
            EXPECT_EQ(field.field()->text(), QString::fromUtf8(c.typed)) << "what was typed stays";
        }
    }
}

TEST(HexColorField, LosingTheFocusCommitsNothingAndALaterGoodCommitClearsTheError)
{
    QWidget window;
    // The window owns both children and deletes them when it goes out of scope.
    auto* field = new HexColorField(QStringLiteral("Colour"), Color::grey(1), &window);
    auto* other = new QLineEdit(&window);
    window.show();
    QSignalSpy picked(field, &HexColorField::colorPicked);
    field->field()->setFocus();
    field->field()->setText(QStringLiteral("1e90ff"));
    other->setFocus();
    // Runs whatever the change of focus queued before the signals are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(picked.size(), 0);
    EXPECT_EQ(field->field()->text(), QStringLiteral("1e90ff"));

    field->field()->setText(QStringLiteral("nope"));
    QTest::keyClick(field->field(), Qt::Key_Return);
    ASSERT_TRUE(field->invalid());
    field->field()->setText(QStringLiteral("1e90ff"));
    QTest::keyClick(field->field(), Qt::Key_Return);
    EXPECT_FALSE(field->invalid());
    // The one signal comes from the last Return; neither the lost focus nor the bad text added
    // any.
    EXPECT_EQ(picked.size(), 1);
}

TEST(InspectorSection, TheCardDimsWhileTheSwitchIsOffAndTheSectionDimmingMultiplies)
{
    // Made without a switch and without an info text, the header returns null for both.
    InspectorSection plain({ QStringLiteral("Zoom"), QStringLiteral("plus.magnifyingglass"), false, {} });
    EXPECT_EQ(plain.header()->toggle(), nullptr);
    EXPECT_EQ(plain.header()->infoButton(), nullptr);
    EXPECT_EQ(plain.cardOpacity(), 1);

    InspectorSection section({ QStringLiteral("Shadow"), QStringLiteral("square.on.square"), true, {} });
    QSignalSpy toggled(&section, &InspectorSection::switchToggled);
    EXPECT_EQ(section.header()->toggle()->accessibleName(), QStringLiteral("Shadow"));
    // The section starts switched off, so its card is dimmed to 0.45 while the header stays at
    // full strength.
    EXPECT_DOUBLE_EQ(section.cardOpacity(), 0.45);
    EXPECT_EQ(section.headerOpacity(), 1);
    section.showOn(true);
    EXPECT_EQ(toggled.size(), 0) << "showing a value reports nothing";
    EXPECT_EQ(section.cardOpacity(), 1);
    section.setSectionOpacity(0.6);
    EXPECT_DOUBLE_EQ(section.headerOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(section.cardOpacity(), 0.6);
    QTest::mouseClick(section.header()->toggle(), Qt::LeftButton);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    // The click switched the section off again, so both factors apply: 0.6 × 0.45 = 0.27. The
    // product is not exact in binary, hence the tolerance.
    EXPECT_NEAR(section.cardOpacity(), 0.27, 1e-9);
}

// The card is pieced together from a small cached one; any size and pixel ratio must still show
// the pixels of the one antialiased rounded rectangle it stands for.
TEST(InspectorCard, AnySizeAndRatioShowsTheRoundedCardsPixels)
{
    const QColor column(246, 246, 248);
    // Both pictures start from the same opaque column colour, so the half-covered pixels at the
    // rounded corners blend with the same background and can be compared.
    const auto picture = [&](const QSize& size, double ratio, const std::function<void(QPainter&)>& draw) {
        // The image is sized in device pixels, and the ratio set on it lets the painter go on in
        // points. At 1.5, 236 × 40 points take 354 × 60 pixels; 24 × 23 give 36 × 34.5, rounded to
        // 36 × 35.
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(column);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    // The small sizes leave little or nothing between the corners: with a radius of 10, a height
    // of 20 makes the upper and lower corners meet, and 24 × 23 leaves 4 × 3 points in the middle.
    for (const QSize size : { QSize(236, 700), QSize(236, 40), QSize(24, 23), QSize(60, 20) }) {
        for (const double ratio : { 1.0, 2.0, 1.5 }) {
            InspectorCard card(8);
            card.resize(size);
            // The empty render flags leave out the window background and the children, so only the
            // card's own painting lands on the column colour.
            const QImage shown = picture(size, ratio, [&](QPainter& painter) { card.render(&painter, QPoint(), QRegion(), {}); });
            const QImage expected = picture(size, ratio, [&](QPainter& painter) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
                painter.setBrush(Qt::white);
                // The inset of 0.25 is half the pen's width, which keeps the whole outline inside
                // the card's rectangle.
                painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
            });
            EXPECT_EQ(test::differingPixels(shown, expected, 1), 0) << size.width() << "x" << size.height() << " at " << ratio;
        }
    }
}

TEST(OverlayScrollBar, FollowsItsScrollBarDragsPagesAndHidesWithNothingToScroll)
{
    QWidget window;
    window.resize(200, 400);
    // The overlay is built on this bar, so the bar is declared first and outlives it.
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 0);
    bar.setPageStep(400);
    OverlayScrollBar overlay(bar, &window);
    overlay.setGeometry(200 - OverlayScrollBar::thickness, 0, OverlayScrollBar::thickness, 400);
    window.show();
    EXPECT_FALSE(overlay.isVisible()) << "nothing to scroll";

    bar.setRange(0, 400); // content twice the viewport
    ASSERT_TRUE(overlay.isVisible());
    const QRectF thumb = overlay.thumb();
    // The track is 400 less 2 at each end, 396. A page of 400 out of 800 in all makes the thumb
    // half of that, 198.
    EXPECT_NEAR(thumb.height(), (400 - 4) / 2.0, 1);
    EXPECT_NEAR(thumb.top(), 2, 0.01);
    EXPECT_LE(thumb.right(), OverlayScrollBar::thickness);

    // Dragging the thumb down by all its free travel reaches the end.
    const QPoint grip = thumb.center().toPoint();
    QTest::mousePress(&overlay, Qt::LeftButton, {}, grip);
    // The free travel is 396 - 198 = 198, added to the grip's y. Only the local position moves, as
    // the global one stays at the grip, and the event names the left button as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() + 400 - 4 - thumb.height()), overlay.mapToGlobal(QPointF(grip)),
        Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&overlay, &move);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, grip);
    EXPECT_EQ(bar.value(), 400);
    EXPECT_NEAR(overlay.thumb().bottom(), 400 - 2, 1);

    // A click above the thumb pages back.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(OverlayScrollBar::thickness / 2, 10));
    // After the drag the thumb spans about 200 to 398, so y = 10 is above it, and one page of 400
    // takes the value from 400 to 0.
    EXPECT_EQ(bar.value(), 0);

    // The wheel scrolls as over the list.
    QWheelEvent wheel(QPointF(5, 100), overlay.mapToGlobal(QPointF(5, 100)), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
        false);
    QCoreApplication::sendEvent(&overlay, &wheel);
    // An angle of -120 is one notch down. Only the direction is checked, not how far a notch goes.
    EXPECT_GT(bar.value(), 0);

    bar.setRange(0, 0);
    EXPECT_FALSE(overlay.isVisible());
}

// Remembered sizes must be the ones QLabel measures, for the text, font and spacing of now.
TEST(TextLabel, SizesAreAPlainLabelsAndFollowTheTextFontAndMargin)
{
    struct Case {
        QString text;
        int pixels;
        int margin;
    };
    // "Padding" comes back with only the font size or the margin changed, so the text alone cannot
    // decide the size. QLabel takes the last text as rich text and does not measure its tags.
    for (const Case& c : std::initializer_list<Case> { { "Padding", 13, 0 }, { "Hide sensitive info", 13, 0 }, { "Padding", 11, 0 },
             { "Padding", 13, 4 }, { "", 13, 0 }, { "<b>Bold</b>", 13, 0 } }) {
        QLabel plain(c.text);
        TextLabel remembering(c.text);
        // The cast gives the list a single element type. Calls through QLabel pointers reach
        // QLabel's own setters, which are not virtual, so TextLabel has to notice these changes
        // some other way.
        for (QLabel* label : { &plain, static_cast<QLabel*>(&remembering) }) {
            label->setFont(InspectorLook::font(c.pixels));
            label->setMargin(c.margin);
        }
        EXPECT_EQ(remembering.sizeHint(), plain.sizeHint()) << c.text.toStdString() << " " << c.pixels << " " << c.margin;
        EXPECT_EQ(remembering.minimumSizeHint(), plain.minimumSizeHint()) << c.text.toStdString();
    }
    QLabel plain(QStringLiteral("1%"));
    TextLabel remembering(QStringLiteral("1%"));
    // Asking here gives the label a size to remember before its text changes; without it a stale
    // size could not show up below.
    ASSERT_EQ(remembering.sizeHint(), plain.sizeHint());
    plain.setText(QStringLiteral("100%"));
    remembering.setText(QStringLiteral("100%"));
    EXPECT_EQ(remembering.sizeHint(), plain.sizeHint());
    // Confirms that the two texts really differ in width, so that an old size would have been
    // caught.
    EXPECT_GT(remembering.sizeHint().width(), TextLabel(QStringLiteral("1%")).sizeHint().width());
}

TEST(InfoButton, NamedAboutTheTitleWithTheTextAsTooltipAndAPopoverOnClick)
{
    QWidget window;
    InspectorSection section({ QStringLiteral("Window Frame"), QStringLiteral("macwindow"), false, QStringLiteral("Why it helps.") }, &window);
    window.show();
    InfoButton* info = section.header()->infoButton();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->button()->accessibleName(), QStringLiteral("About Window Frame"));
    EXPECT_EQ(info->button()->toolTip(), QStringLiteral("Why it helps."));
    QTest::mouseClick(info->button(), Qt::LeftButton);
    // The popover is dereferenced next, so the test ends here if the click did not open it.
    ASSERT_TRUE(info->shows());
    const QLabel* text = info->popover()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Why it helps."));
    // The text is far shorter than this, so the width is a set one and not fitted to the words.
    EXPECT_EQ(text->width(), 260);
    info->popover()->close();
    // Lets what the close queued run before the state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(info->shows());
}

TEST(RotateControls, AsksForTurnsFromTheShownAngleAndStraightensOnlyWhenTurned)
{
    RotateControls controls(-170);
    QSignalSpy asked(&controls, &RotateControls::rotationRequested);
    QTest::mouseClick(controls.turnLeft(), Qt::LeftButton);
    QTest::mouseClick(controls.turnRight(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 2);
    // A turn is 15 degrees, and the request is not wrapped: -170 - 15 gives -185, not 175. The
    // second is -170 + 15 = -155, since asking leaves the shown angle alone until showAngle is
    // called.
    EXPECT_EQ(asked.at(0).at(0).toDouble(), -185);
    EXPECT_EQ(asked.at(1).at(0).toDouble(), -155);
    EXPECT_TRUE(controls.straighten()->isEnabled());
    controls.showAngle(0);
    EXPECT_FALSE(controls.straighten()->isEnabled());
    controls.showAngle(44.5);
    // Halves go away from zero on both sides, as in the Readout test.
    EXPECT_EQ(controls.readout()->text(), QStringLiteral("45°"));
    controls.showAngle(-44.5);
    EXPECT_EQ(controls.readout()->text(), QStringLiteral("-45°"));
    EXPECT_EQ(asked.size(), 2) << "showing an angle asks for nothing";
}

TEST(ValueSlider, ShowsStoredValuesAtTheNearestEndWithoutReporting)
{
    ValueSlider slider(0, 100, QStringLiteral("Amount"));
    QSignalSpy moved(&slider, &ValueSlider::moved);
    // Two values outside the range and a NaN come before 42, so the check below also shows that
    // none of them sticks.
    for (const double stored : { 500.0, -3.0, std::nan(""), 42.0 })
        slider.showValue(stored);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_NEAR(slider.realValue(), 42, 0.01);
    slider.showValue(500);
    EXPECT_EQ(slider.realValue(), 100);
    // An action of the slider counts as the user's, so it does report: one page down from 100 is
    // 90, a tenth of the range.
    slider.triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_NEAR(moved.at(0).at(0).toDouble(), 90, 0.01);
}

TEST(IconButton, EachLookTakesItsClicksAndFocusAndReadsAsWhatItIs)
{
    QWidget window;
    IconButton capsule(QStringLiteral("plus"), QStringLiteral("Zoom in"), &window);
    IconButton bare(IconButton::Look::bare, QStringLiteral("xmark"), 14, Qt::gray, &window);
    IconButton still(IconButton::Look::still, QStringLiteral("info.circle"), 14, Qt::black, &window);
    window.show();
    EXPECT_EQ(capsule.size(), QSize(30, 26));
    EXPECT_EQ(capsule.toolTip(), QStringLiteral("Zoom in"));
    // The capsule can be reached with Tab, but a click on it does not take the focus from where it
    // was.
    EXPECT_EQ(capsule.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(bare.size(), QSize(14, 14));
    EXPECT_EQ(bare.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(still.size(), QSize(14, 14));
    EXPECT_TRUE(still.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks go to what is under it";

    QSignalSpy bareClicks(&bare, &QAbstractButton::clicked);
    QTest::mouseClick(&bare, Qt::LeftButton);
    EXPECT_EQ(bareClicks.size(), 1);
    // The capsule's corners are outside its rounded shape.
    QSignalSpy capsuleClicks(&capsule, &QAbstractButton::clicked);
    // This point is inside the 30 × 26 rectangle, which a QAbstractButton takes as its click area
    // by default, so the capsule needs a narrower hit test of its own.
    QTest::mouseClick(&capsule, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(capsuleClicks.size(), 0);
    QTest::mouseClick(&capsule, Qt::LeftButton, {}, capsule.rect().center());
    EXPECT_EQ(capsuleClicks.size(), 1);

    // The still look takes no clicks, so assistive tools are told of a picture and not of a
    // button.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&still)->role(), QAccessible::Graphic);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bare)->role(), QAccessible::Button);
}

}
