/*
 * Checks the brand's colours, logo, buttons and chip by painting them off screen and reading
 * pixels, sizes and accessibility data, with golden images for the logo and a sheet of the
 * widgets. Stage puts a widget on a white surface and lays it out without showing a window, so
 * geometry() gives positions that can be looked up directly in its picture. Hover and press are
 * simulated with sendEnter, sendLeave and setDown, without a real pointer.
 */
#include "settings/AllowedChip.h"
#include "settings/BrandButtons.h"
#include "settings/BrandColors.h"
#include "settings/PixorandaLogo.h"
#include "support/GoldenImage.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

QImage logoImage(double size)
{
    // Rounded up so that a fractional size isn't cut off, and at least 1 because a painter can't
    // work on an empty image. Size 0 thus gives one clear pixel.
    const int side = std::max(1, int(std::ceil(size)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintPixorandaLogo(painter, QRectF(0, 0, size, size));
    return image;
}

// A white surface with room around the widget for its shadow, as a pane would hold it.
struct Stage {
    QWidget surface;
    // The layout makes the widget a child of the surface, which deletes it, so callers pass
    // widgets made with new. A width of 0 lets the surface take its natural size. A width above 0
    // is that of the whole surface, so the widget is offered 60 pixels less. Activating the layout
    // sets the geometry without a window being shown.
    explicit Stage(QWidget* widget, int width = 0)
    {
        surface.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        surface.setPalette(palette);
        auto* layout = new QHBoxLayout(&surface);
        layout->setContentsMargins(30, 30, 30, 30);
        layout->addWidget(widget);
        if (width > 0)
            surface.setFixedWidth(width);
        surface.adjustSize();
        layout->activate();
    }
    // Converted to a format without premultiplied alpha, so pixel values can be compared with
    // plain colours.
    QImage picture() { return surface.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

int channelDistance(QRgb a, QColor b)
{
    // The largest difference in any one channel, ignoring alpha: (44, 45, 50) against brandInk
    // (42, 45, 52) gives 2.
    return std::max({ std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue()) });
}

void sendEnter(QWidget* widget)
{
    // Delivered straight to the widget, so the result doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

}

TEST(BrandColors, AreTheNineDesignColours)
{
    struct Case {
        const QColor& color;
        QRgb rgb;
    };
    for (const auto& [color, rgb] : std::initializer_list<Case> { { brandInk(), 0x2A2D34 }, { brandYellow(), 0xFFC83D },
             { brandPaper(), 0xF7F7F5 }, { brandSecondary(), 0x5B5F68 }, { brandTertiary(), 0x8B8F98 },
             { brandHairline(), 0xDCDCE0 }, { brandBlue(), 0x2F6BFF }, { brandGreen(), 0x1A7F37 }, { brandRed(), 0xD70015 } })
        EXPECT_EQ(color.rgba(), 0xFF000000u | rgb) << std::hex << rgb;
    EXPECT_EQ(&brandInk(), &brandInk()); // made once
}

TEST(PixorandaLogo, ScalesTheDesignSquareAndIsHiddenFromScreenReaders)
{
    const QImage nothing = logoImage(0);
    EXPECT_EQ(nothing.pixel(0, 0), 0u);
    PixorandaLogo empty(0);
    EXPECT_EQ(empty.size(), QSize(0, 0));

    // At 64 the tile's corner radius is 17.92 and the square spans 12.16 to 26.24 across.
    const QImage logo = logoImage(64);
    struct Probe {
        QPoint at;
        std::optional<QColor> color; // none: clear
    };
    // The probes sit close to the shapes' borders. The centre of (3, 3) lies 20.4 from the
    // corner's centre at (17.92, 17.92), outside the radius, and that of (7, 7) lies 14.7 from it,
    // inside. Columns 11 and 27 are the nearest ones wholly outside the yellow square's span.
    for (const auto& [at, color] : std::initializer_list<Probe> {
             { { 0, 0 }, std::nullopt }, { { 3, 3 }, std::nullopt }, // outside the rounded corner
             { { 32, 2 }, brandInk() }, { { 7, 7 }, brandInk() },
             { { 15, 15 }, brandYellow() }, { { 25, 20 }, brandYellow() }, { { 19, 24 }, brandYellow() },
             { { 11, 19 }, brandInk() }, { { 27, 19 }, brandInk() }, { { 19, 10 }, brandInk() },
             { { 45, 42 }, QColor(Qt::white) }, // inside the pointer
             { { 63, 63 }, std::nullopt } }) {
        const QRgb pixel = logo.pixel(at);
        if (!color)
            EXPECT_EQ(qAlpha(pixel), 0) << at.x() << "," << at.y();
        else
            EXPECT_LE(channelDistance(pixel, *color), 2) << at.x() << "," << at.y();
    }

    PixorandaLogo widget(26);
    EXPECT_EQ(widget.size(), QSize(26, 26));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_NE(accessible, nullptr);
    // The invisible state is what makes assistive tools skip the logo.
    EXPECT_TRUE(accessible->state().invisible);
}

TEST(PixorandaLogo, Golden) { test::compareWithGolden(logoImage(200), QStringLiteral("settings-logo-200.png")); }

TEST(BrandPrimaryButton, BusyIsGreyWithoutShadowAndPressingDarkensTheFill)
{
    struct Case {
        bool busy;
        bool pressed;
        QColor fill;
    };
    for (const auto& [busy, pressed, fill] : std::initializer_list<Case> {
             { false, false, brandInk() },
             { false, true, brightnessShifted(brandInk(), -0.06) },
             { true, false, brandSecondary() },
             { true, true, brightnessShifted(brandSecondary(), -0.06) } }) {
        auto* button = new BrandPrimaryButtonStyle(QStringLiteral("Continue"), { .height = 44, .fontSize = 15, .cornerRadius = 12, .busy = busy });
        button->setDown(pressed);
        Stage stage(button);
        const QImage picture = stage.picture();
        const QRect frame = button->geometry();
        // Six pixels in from the left at mid-height, the probe is on the flat fill: the corner's
        // curve ends above it and the label starts further right.
        EXPECT_LE(channelDistance(picture.pixel(frame.left() + 6, frame.center().y()), fill), 1) << busy << pressed;
        // Below the button: the shadow, or nothing but the white surface.
        const QRgb below = picture.pixel(frame.center().x(), frame.bottom() + 6);
        if (busy)
            EXPECT_EQ(below, 0xFFFFFFFFu) << pressed;
        else
            EXPECT_LT(qRed(below), 250) << pressed;
    }
    // The shift is added to the channel, not multiplied: 42 / 255 = 0.165 becomes 0.105.
    EXPECT_NEAR(brightnessShifted(brandInk(), -0.06).redF(), brandInk().redF() - 0.06, 1e-5);
}

TEST(BrandButtons, AreAsWideAsTheirLabelPlusPaddingOrAllTheOfferedWidth)
{
    const QString label = QStringLiteral("Open System Settings");
    // Measured with the font the button is expected to use, so the width doesn't depend on the
    // fonts of the machine. The padding beside the label is 44 in total for the primary style and
    // 32 for the secondary.
    const double primaryText = QFontMetricsF(brandFont(15, QFont::DemiBold)).horizontalAdvance(label);
    const double secondaryText = QFontMetricsF(brandFont(13.5, QFont::Medium)).horizontalAdvance(label);
    struct Case {
        PaintedButton* button;
        int width; // 0: all of the offered 400 less the stage's margins
        int height;
    };
    for (const auto& [button, width, height] : std::initializer_list<Case> {
             { new BrandPrimaryButtonStyle(label, { .height = 44, .fontSize = 15 }), int(std::ceil(primaryText + 44)), 44 },
             { new BrandPrimaryButtonStyle(label, { .height = 40, .fontSize = 15, .fullWidth = true }), 0, 40 },
             { new BrandSecondaryButtonStyle(label, { .height = 36 }), int(std::ceil(secondaryText + 32)), 36 },
             { new BrandSecondaryButtonStyle(label, { .height = 36, .fullWidth = true }), 0, 36 } }) {
        // The stage takes ownership and deletes its button at the end of the round.
        Stage stage(button, 400);
        EXPECT_EQ(button->width(), width > 0 ? width : 400 - 60) << width;
        EXPECT_EQ(button->height(), height);
    }
}

TEST(BrandGhostButton, HoverOrPressShowsOneTintAndHoverInksTheText)
{
    auto* ghost = new BrandGhostButtonStyle(QStringLiteral("Skip"), { .height = 32, .fontSize = 13 });
    Stage stage(ghost);
    EXPECT_FALSE(ghost->hovering());
    // Ink at 6 % over white, worked out per channel: red is 0.94 × 255 + 0.06 × 42, about 242.
    const QColor tinted = QColor::fromRgbF(1 - 0.06 * (1 - brandInk().redF()), 1 - 0.06 * (1 - brandInk().greenF()),
        1 - 0.06 * (1 - brandInk().blueF()));
    struct Case {
        bool hovered;
        bool pressed;
        QColor fill;
        QColor text;
    };
    for (const auto& [hovered, pressed, fill, text] : std::initializer_list<Case> {
             { false, false, Qt::white, brandSecondary() },
             { true, false, tinted, brandInk() },
             { false, true, tinted, brandSecondary() },
             { true, true, tinted, brandInk() } }) {
        // One button serves all the cases, so each round sets hover and press anew, whatever the
        // last one left.
        hovered ? sendEnter(ghost) : sendLeave(ghost);
        ghost->setDown(pressed);
        EXPECT_EQ(ghost->hovering(), hovered);
        const QImage shot = stage.picture();
        const QRgb pixel = shot.pixel(ghost->geometry().left() + 4, ghost->geometry().center().y());
        EXPECT_LE(channelDistance(pixel, fill), 1) << hovered << pressed;
        EXPECT_EQ(ghost->look().textColor, text) << hovered << pressed;
    }
}

TEST(AllowedChip, KeepsItsCapsuleWithoutTextAndIsOneElement)
{
    // The inner parentheses are needed; without them the line would declare a function.
    AllowedChip empty((QString()));
    AllowedChip chip(QStringLiteral("Allowed"));
    EXPECT_EQ(empty.height(), 30);
    EXPECT_EQ(chip.height(), 30);
    EXPECT_GE(empty.width(), 24 + 11);
    EXPECT_GT(chip.width(), empty.width());
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Allowed"));
    // Without child widgets, a screen reader meets the chip as a single element carrying its name.
    EXPECT_TRUE(chip.findChildren<QWidget*>().isEmpty());
}

TEST(BrandKit, GoldenSheet)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette;
    // The same value as brandPaper().
    palette.setColor(QPalette::Window, QColor(247, 247, 245));
    sheet.setPalette(palette);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(new BrandPrimaryButtonStyle(QStringLiteral("Get Started"), { .height = 44, .fontSize = 15, .cornerRadius = 12 }));
    column->addWidget(new BrandPrimaryButtonStyle(QStringLiteral("Working…"), { .height = 44, .fontSize = 15, .cornerRadius = 12, .busy = true }));
    column->addWidget(new BrandPrimaryButtonStyle(QStringLiteral("Take a Screenshot"), { .height = 48, .fontSize = 16, .cornerRadius = 14, .fullWidth = true }));
    column->addWidget(new BrandSecondaryButtonStyle(QStringLiteral("Open Settings"), { .height = 36 }));
    auto* pressed = new BrandSecondaryButtonStyle(QStringLiteral("Pressed"), { .height = 36, .fullWidth = true });
    pressed->setDown(true);
    column->addWidget(pressed);
    auto* ghost = new BrandGhostButtonStyle(QStringLiteral("Not Now"), { .height = 32, .fontSize = 13 });
    column->addWidget(ghost);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new AllowedChip(QStringLiteral("Allowed")));
    chips->addWidget(new AllowedChip(QString()));
    chips->addStretch();
    column->addLayout(chips);
    // The fixed size and the explicit activation settle the layout before the grab, as the sheet
    // isn't shown.
    sheet.resize(360, 420);
    sheet.layout()->activate();
    // Has to come before the grab, so that the golden image shows the ghost button hovered.
    sendEnter(ghost);
    test::compareWithGolden(sheet.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        QStringLiteral("settings-brand-sheet.png"));
}
