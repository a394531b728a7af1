/*
 * Turns frame styles into backdrop pixels and compares them with known colours: plain colours,
 * gradients, wallpapers and a user's picture, then the image's size and the outline of the rounded
 * or tilted shot. Most tests build a style with one helper, paint it with another and probe single
 * pixels, with a small tolerance where drawing may round. Tests that need picture files write them
 * into one folder below the temporary home, under different names so that none disturbs another.
 * The decode count outlives a single render, so it is read first and only its growth is compared.
 */
#include "render/AnnotationRenderer.h"
#include "render/Background.h"
#include "render/BackgroundWallpaper.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The index goes into all three index fields, so the one that the kind reads is set whichever kind
// it is.
FrameStyle style(FrameStyle::Kind kind, int index)
{
    FrameStyle s;
    s.kind = kind;
    s.colorIndex = s.gradientIndex = s.imageIndex = index;
    return s;
}

// An empty result becomes a null image, so a failed render shows up in the comparison instead of
// dereferencing an empty optional.
QImage backdrop(const FrameStyle& s, int width = 200, int height = 200)
{
    const std::optional<QImage> image = backgroundImage(s, width, height);
    return image ? *image : QImage();
}

// Rounds to the nearest step instead of cutting off: 0.2, 0.4 and 0.6 give 51, 102 and 153, even
// if a product lands a hair below the whole number.
QRgb rgb(const RGB& c) { return qRgb(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))); }

::testing::AssertionResult near(QRgb pixel, QRgb expected, int tolerance = 3)
{
    // Full opacity is required exactly, whatever the tolerance, so a backdrop that lets something
    // through fails even with the right colour.
    if (std::abs(qRed(pixel) - qRed(expected)) <= tolerance && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance && qAlpha(pixel) == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel " << pixel << " expected " << expected;
}

// Creating the path also succeeds when the folder exists, so each test can call this without
// regard to the order they run in.
QString pictureFolder()
{
    const QString path = test::temporaryHome() + QStringLiteral("/backdrops");
    QDir().mkpath(path);
    return path;
}

}

TEST(Background, ColourPresetsAndTheCustomColour)
{
    FrameStyle s = style(FrameStyle::Kind::color, 0);
    s.customColor = { 0.2, 0.4, 0.6 };
    struct Case { int index; QRgb colour; };
    // Index 14 is still a preset and 15 is already the custom colour; an index far above or below
    // zero gives the custom colour too, not a clamped preset.
    for (const auto& [index, colour] : std::initializer_list<Case> {
             { 0, qRgb(0xF5, 0xF5, 0xF7) }, { 4, qRgb(0x1C, 0x1C, 0x1E) }, { 14, qRgb(0xFF, 0xF1, 0xBF) },
             { 15, rgb(s.customColor) }, { 999, rgb(s.customColor) }, { -1, rgb(s.customColor) } }) {
        s.colorIndex = index;
        const QImage image = backdrop(s);
        EXPECT_EQ(image.pixel(0, 0), colour) << index;
        EXPECT_EQ(image.pixel(199, 199), colour) << index;
    }
}

TEST(Background, GradientPresetsDrawTheirBlobsLast)
{
    // The last blob of each preset is its full colour at its centre.
    struct Case { int index; double x; double y; QRgb colour; };
    // The centres are fractions of the image: 0.75 × 400 and 0.3 × 300 probe pixel (300, 90) for
    // preset 15.
    for (const auto& [index, x, y, colour] : std::initializer_list<Case> {
             { 15, 0.75, 0.3, qRgb(0xC0, 0x84, 0xFC) }, { 16, 0.5, 0.2, qRgb(0xFF, 0xFF, 0xFF) } }) {
        const QImage image = backdrop(style(FrameStyle::Kind::gradient, index), 400, 300);
        EXPECT_TRUE(near(image.pixel(int(x * 400), int(y * 300)), colour)) << index;
    }
    // A preset without blobs is its diagonal alone: "Mint" from #A8EDEA to #FED6E3.
    const QImage mint = backdrop(style(FrameStyle::Kind::gradient, 1));
    EXPECT_TRUE(near(mint.pixel(0, 0), qRgb(0xA8, 0xED, 0xEA)));
    EXPECT_TRUE(near(mint.pixel(199, 199), qRgb(0xFE, 0xD6, 0xE3)));
}

TEST(Background, TheCustomGradientUsesOnlyItsEndsAndNoBlobs)
{
    FrameStyle s = style(FrameStyle::Kind::gradient, 17);
    // Green in the middle is the trap: a gradient that used all three colours would show it
    // halfway along the diagonal.
    s.customGradient = { RGB { 1, 0, 0 }, RGB { 0, 1, 0 }, RGB { 0, 0, 1 } };
    for (int index : { 17, 999, -3 }) {
        s.gradientIndex = index;
        const QImage image = backdrop(s);
        EXPECT_TRUE(near(image.pixel(0, 0), qRgb(255, 0, 0))) << index;
        EXPECT_TRUE(near(image.pixel(199, 199), qRgb(0, 0, 255))) << index;
        // On a square the top-right corner lies halfway along the diagonal, so it is the even mix
        // of red and blue.
        EXPECT_TRUE(near(image.pixel(199, 0), qRgb(128, 0, 128))) << index; // no green in between
    }
    // Without any custom colours the gradient falls back to white at the start and black at the
    // end.
    s.customGradient.clear();
    const QImage plain = backdrop(s);
    EXPECT_TRUE(near(plain.pixel(0, 0), qRgb(255, 255, 255)));
    EXPECT_TRUE(near(plain.pixel(199, 199), qRgb(0, 0, 0)));
}

TEST(Background, WallpapersByIndexAndOceanForEverythingElse)
{
    const QImage ocean = backdrop(style(FrameStyle::Kind::image, 8));
    EXPECT_EQ(backdrop(style(FrameStyle::Kind::image, 12)), ocean);
    FrameStyle custom = style(FrameStyle::Kind::image, 999);
    EXPECT_EQ(backdrop(custom), ocean); // no path
    custom.customImagePath = pictureFolder() + QStringLiteral("/missing.png");
    EXPECT_EQ(backdrop(custom), ocean);
    // A file that exists but holds no picture must end in the same fallback as a missing one. It
    // is closed first, so that its bytes are on disk when the backdrop reads it.
    QFile unreadable(pictureFolder() + QStringLiteral("/broken.png"));
    unreadable.open(QIODevice::WriteOnly);
    unreadable.write("no picture here");
    unreadable.close();
    custom.customImagePath = unreadable.fileName();
    EXPECT_EQ(backdrop(custom), ocean);

    // Draws the wallpaper directly, as a reference. A new image's pixels are uninitialised, so it
    // is cleared first; the exact match then shows that the backdrop adds nothing of its own to
    // the wallpaper.
    QImage dunes(200, 200, QImage::Format_ARGB32_Premultiplied);
    dunes.fill(Qt::transparent);
    QPainter painter(&dunes);
    AnnotationRenderer::drawWallpaper(0, painter, Rect(0, 0, 200, 200));
    painter.end();
    EXPECT_EQ(backdrop(style(FrameStyle::Kind::image, 0)), dunes);
}

TEST(Background, TheUsersPictureCoversTheRectangle)
{
    // 4 : 1, red left quarter, blue middle, green right quarter.
    QImage wide(400, 100, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::blue);
    // The temporary painter ends with its statement, so the picture is complete before it is
    // saved.
    QPainter(&wide).fillRect(0, 0, 100, 100, Qt::red);
    QPainter(&wide).fillRect(300, 0, 100, 100, Qt::green);
    const QString path = pictureFolder() + QStringLiteral("/wide.png");
    ASSERT_TRUE(wide.save(path));

    FrameStyle s = style(FrameStyle::Kind::image, 999);
    s.customImagePath = path;
    // Covering 100 × 100 needs no scaling here: the height fits and 150 columns go on each side,
    // leaving columns 150 to 249, which are all blue.
    const QImage square = backdrop(s, 100, 100); // scaled to the height, cut left and right
    for (const QPoint p : { QPoint(0, 50), QPoint(99, 50), QPoint(50, 0), QPoint(50, 99) })
        EXPECT_TRUE(near(square.pixel(p), qRgb(0, 0, 255))) << p.x() << "," << p.y();
    // At twice the size the red quarter spans columns 0 to 199 and the green one 600 to 799, so
    // both probes near the edges hit them.
    const QImage same = backdrop(s, 800, 200); // the same shape shows it whole
    EXPECT_TRUE(near(same.pixel(10, 100), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(same.pixel(790, 100), qRgb(0, 255, 0)));
}

TEST(Background, AChangedPictureFileIsReadAgain)
{
    const QString path = pictureFolder() + QStringLiteral("/changing.png");
    QImage picture(50, 50, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    FrameStyle s = style(FrameStyle::Kind::image, 999);
    s.customImagePath = path;
    // Reads the red picture once before the file changes, so that a picture kept from this call
    // would be noticed below.
    EXPECT_TRUE(near(backdrop(s, 20, 20).pixel(10, 10), qRgb(255, 0, 0)));

    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    // Opened for reading and writing because opening only for writing would empty the file, while
    // setting its time needs it open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Two saves in quick succession can carry the same modification time. Moving it five seconds
    // ahead, after the save, makes the change certain to be visible.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(near(backdrop(s, 20, 20).pixel(10, 10), qRgb(255, 255, 0)));
}

TEST(Background, RendersWithAnUnchangedPictureDecodeItOnce)
{
    const QString path = pictureFolder() + QStringLiteral("/decoded-once.png");
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.style = style(FrameStyle::Kind::image, FrameStyle::customIndex);
    recipe.style.backgroundOn = true;
    recipe.style.customImagePath = path;
    const QImage shot(120, 80, QImage::Format_ARGB32_Premultiplied);

    const std::uint64_t before = AnnotationRenderer::backdropPictureDecodeCount();
    // The two renders differ in their last argument, yet the count may rise by one only: the
    // picture decoded for the first must serve the second as well.
    const QImage first = AnnotationRenderer::render(shot, recipe, 1);
    const QImage second = AnnotationRenderer::render(shot, recipe, 2);
    EXPECT_EQ(AnnotationRenderer::backdropPictureDecodeCount(), before + 1);
    // The backdrop shows in the padding above the shot.
    EXPECT_TRUE(near(first.pixel(first.width() / 2, 3), QColor(Qt::darkCyan).rgb()));
    EXPECT_TRUE(near(second.pixel(second.width() / 2, 6), QColor(Qt::darkCyan).rgb()));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The pixels stay the same and only the modification time moves, so the new time alone must
    // cause another decode.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(7), QFileDevice::FileModificationTime));
    file.close();
    (void)AnnotationRenderer::render(shot, recipe, 1);
    EXPECT_EQ(AnnotationRenderer::backdropPictureDecodeCount(), before + 2) << "a changed file is read again";
}

TEST(BackgroundImage, SizeIsWholePixelsOfAtLeastOne)
{
    struct Case { double width; double height; QSize size; };
    // Fractions are cut off, not rounded, and the result is then raised to at least 1: 10.9 gives
    // 10, 3.99 gives 3, while 0.4, 0 and -5 all give 1.
    for (const auto& [width, height, size] : std::initializer_list<Case> {
             { 0.4, 10, { 1, 10 } }, { 10.9, 0, { 10, 1 } }, { -5, 3.99, { 1, 3 } }, { 64, 48, { 64, 48 } } }) {
        const std::optional<QImage> image = backgroundImage(FrameStyle {}, width, height);
        ASSERT_TRUE(image) << width;
        EXPECT_EQ(image->size(), size) << width;
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    }
    // A size that is not finite has no whole-pixel value, so there is no image at all instead of
    // one raised to a single pixel.
    for (const double bad : { std::nan(""), double(INFINITY), -double(INFINITY) })
        EXPECT_FALSE(backgroundImage(FrameStyle {}, bad, 10));
}

TEST(BackgroundImage, PaintsEvenWhenTheBackgroundIsOff)
{
    // The on/off switch is not consulted here, so a caller that wants no background has to check
    // it before asking for the image.
    FrameStyle s = style(FrameStyle::Kind::color, 9);
    s.backgroundOn = false;
    EXPECT_EQ(backdrop(s, 4, 4).pixel(1, 1), qRgb(0, 0, 0));
}

TEST(WindowShapePath, IsTheRoundedShotOrItsTiltedOutline)
{
    const Rect shot(100, 50, 400, 300);
    const QPainterPath flat = AnnotationRenderer::windowShapePath(identityMatrix3x3, shot, 20);
    // Each of the four corners contributes nine points, so elements 0 to 8 are the top-right arc
    // and 27 to 35 the top-left one.
    ASSERT_EQ(flat.elementCount(), 37); // 36 corner points and the closing line
    // The arc starts one radius before the corner: 100 + 400 - 20 = 480.
    EXPECT_EQ(flat.elementAt(0), QPointF(480, 50));             // top-right arc starts on the top edge
    EXPECT_NEAR(flat.elementAt(8).x, 500, 1e-9);               // and ends on the right edge
    EXPECT_NEAR(flat.elementAt(8).y, 70, 1e-9);
    EXPECT_NEAR(flat.elementAt(35).x, 120, 1e-9);              // top-left arc ends on the top edge
    EXPECT_NEAR(flat.elementAt(35).y, 50, 1e-9);
    EXPECT_EQ(flat.boundingRect(), QRectF(100, 50, 400, 300));
    EXPECT_TRUE(flat.contains(QPointF(300, 200)));
    // The corner's circle is centred on (120, 70); this point is about 25.5 away from it, beyond
    // the radius of 20.
    EXPECT_FALSE(flat.contains(QPointF(102, 52))); // cut off by the rounded corner

    // The matrix is stored row by row, so the third and sixth entries are the shift: the corner
    // (100, 50) moves to (130, 40).
    const Matrix3x3 shift { 1, 0, 30, 0, 1, -10, 0, 0, 1 };
    EXPECT_EQ(AnnotationRenderer::windowShapePath(shift, shot, 20).boundingRect(), QRectF(130, 40, 400, 300));
    const Matrix3x3 halve { 1, 0, 0, 0, 1, 0, 0, 0, 2 }; // w = 2 halves every coordinate
    EXPECT_EQ(AnnotationRenderer::windowShapePath(halve, shot, 20).boundingRect(), QRectF(50, 25, 200, 150));
    const Matrix3x3 degenerate { 1, 0, 0, 0, 1, 0, 0, 0, 0 }; // w = 0: points stay where they are
    EXPECT_EQ(AnnotationRenderer::windowShapePath(degenerate, shot, 20).boundingRect(), QRectF(100, 50, 400, 300));
}
