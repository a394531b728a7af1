/*
 * Checks the renderer by reading pixels of small synthetic pictures. A test builds a flat or
 * rounded shot, sets a few recipe fields, renders at a given pixel scale and compares pixels,
 * sizes or whole images with values worked out by hand. The shot is usually red, the backdrop blue
 * and the desktop behind a window magenta, so a pixel's colour tells which layer it came from.
 * Padding, offset and radii are in points while pictures are in pixels, and the scale argument
 * joins the two. Later tests pass annotation lists through overlayCanvasMarks and flatten, then
 * cover downscale and pngData.
 */
#include "render/AnnotationRenderer.h"
#include "render/ImageLayerStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using AnnotationRenderer::render;

namespace {

// These colours are opaque, so they have the same value in straight and premultiplied formats and
// can be compared exactly with what pixel() returns.
const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb desktop = qRgb(255, 0, 255);
const QRgb body = qRgb(236, 236, 240);

QImage filled(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // This overload stores the number as it is, so in a premultiplied format the colour must be
    // opaque or already premultiplied.
    image.fill(color);
    return image;
}

// A window with corners of `radius` pixels over a magenta desktop, filling the whole picture.
QImage windowShot(int width, int height, double radius)
{
    // The desktop colour survives only outside the rounded outline. Antialiasing mixes the two
    // colours along the arc, so exact comparisons have to probe pixels clear of it.
    QImage image = filled(width, height, desktop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    painter.fillPath(outline, QColor(body));
    return image;
}

// A canvas recipe on a flat blue backdrop, no shadow, transparent canvas corners.
OutputRecipe blueCanvas()
{
    // Whatever is not set here keeps the value from plain(), medium padding and transparent
    // corners among them. With customIndex the backdrop is customColor, and { 0, 0, 1 } comes out
    // as exactly qRgb(0, 0, 255).
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.style.backgroundOn = true;
    recipe.style.kind = FrameStyle::Kind::color;
    recipe.style.colorIndex = FrameStyle::customIndex;
    recipe.style.customColor = { 0, 0, 1 };
    return recipe;
}

// Splits at half strength, so an antialiased pixel counts as red only when the shot covers more
// than about half of it.
bool isRed(QRgb p) { return qRed(p) > 128 && qBlue(p) < 128; }

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// How much darker than the blue backdrop a pixel is (the shadow is black).
int darkness(const QImage& image, int x, int y) { return 255 - qBlue(image.pixel(x, y)); }

// The padding in points of a 400-point-wide inner area with medium padding: 44 × 0.6, rounded.
constexpr int padding400 = 26;

}

// Pins the defaults that the other tests build on, since they change only the fields they are
// about. A new default for the padding or the window radius would also move the pixel positions
// worked out further down.
TEST(OutputRecipe, PlainAddsNothing)
{
    const OutputRecipe plain = OutputRecipe::plain();
    EXPECT_TRUE(plain.annotations.empty());
    EXPECT_FALSE(plain.crop);
    EXPECT_FALSE(plain.windowCorners);
    EXPECT_FALSE(plain.style.backgroundOn);
    EXPECT_EQ(plain.style.kind, FrameStyle::Kind::gradient);
    EXPECT_FALSE(plain.style.shadowOn);
    EXPECT_EQ(plain.style.shadowAmount, 60);
    EXPECT_EQ(plain.style.padding, FrameStyle::Padding::medium);
    EXPECT_FALSE(plain.style.autoBalance);
    EXPECT_EQ(plain.style.windowChrome, WindowChrome::Mode::off);
    EXPECT_FALSE(plain.style.shotSize);
    EXPECT_EQ(plain.style.customGradient.size(), 2u);
    EXPECT_DOUBLE_EQ(plain.style.customGradient[0].r, 0.5372549019607843);
    EXPECT_DOUBLE_EQ(plain.style.customGradient[1].g, 0.6509803921568628);
    EXPECT_TRUE(plain.transparentCorners);
    EXPECT_EQ(plain.offset, Size());
    EXPECT_EQ(plain.mockup, Mockup3D());
    EXPECT_FALSE(plain.chrome);
    EXPECT_EQ(plain.windowRadius, 10);
    EXPECT_FALSE(plain.device);
    EXPECT_TRUE(plain.canvasMarks.empty());
    EXPECT_FALSE(plain.screen);

    // The magenta corners make the comparison strict: cutting or filling them would change pixels
    // even though the size stayed the same.
    const QImage shot = windowShot(120, 80, 12);
    EXPECT_EQ(render(shot, plain, 2), shot);
}

TEST(RenderCrop, UnusableCropsKeepTheWholeImageWithoutCornerTreatment)
{
    // windowCorners is on throughout the first part, so an ignored crop must also switch off the
    // corner treatment that a usable crop would bring.
    const QImage shot = windowShot(200, 100, 20);
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.windowCorners = true;
    EXPECT_EQ(render(shot, recipe, 2), shot) << "no crop: corners are neither filled nor cut";
    // Two crops have no area, one with zero width and one with zero height. The other two have an
    // area but miss the picture: one starts at twice its width and height, the other spans -1 to
    // -0.5 across.
    for (const Rect crop : { Rect(0.2, 0.2, 0, 0.5), Rect(0.2, 0.2, 0.5, 0), Rect(2, 2, 0.5, 0.5), Rect(-1, 0, 0.5, 1) }) {
        recipe.crop = crop;
        EXPECT_EQ(render(shot, recipe, 2), shot) << crop.origin.x << "," << crop.size.width;
    }
    // The crop is in fractions of the picture: on 200 × 100 pixels, 0.1 and 0.2 give the origin
    // (20, 20), and half of each side gives 100 × 50. The scale plays no part in it.
    recipe.crop = Rect(0.1, 0.2, 0.5, 0.5);
    recipe.windowCorners = false;
    const QImage cropped = render(shot, recipe, 1);
    EXPECT_EQ(cropped.size(), QSize(100, 50));
    EXPECT_EQ(cropped, shot.copy(20, 20, 100, 50).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(RenderCrop, WindowCornersAreFilledThenCutWithRadiiInPixels)
{
    // A window of radius 10 points at scale 2: its corners show 20 pixels of desktop.
    const QImage shot = windowShot(300, 200, 20);
    OutputRecipe recipe = OutputRecipe::plain();
    // A crop of the whole picture still counts as a crop, which is what lets the corner treatment
    // run without changing the size.
    recipe.crop = Rect(0, 0, 1, 1);
    recipe.windowCorners = true;
    recipe.windowRadius = 10;

    // Filled with radius 18 pixels: the desktop in the corner becomes the window's body colour.
    recipe.transparentCorners = false;
    // Pixel (3, 3) has its centre 3.5 pixels from both edges. From the centre of an 18-pixel
    // corner that is 14.5 × 1.414 = 20.5 pixels away, outside the arc, so the fill reaches it.
    const QImage filledOnly = render(shot, recipe, 2);
    EXPECT_EQ(filledOnly.pixel(3, 3), body);
    EXPECT_EQ(filledOnly.pixel(296, 196), body);
    EXPECT_EQ(alphaAt(filledOnly, 0, 0), 255);

    // Then cut with radius 20 pixels: a 10-pixel cut would keep (4, 4).
    recipe.transparentCorners = true;
    const QImage cut = render(shot, recipe, 2);
    // Centre 4.5 from both edges: 15.5 × 1.414 = 21.9 pixels from the middle of a 20-pixel corner,
    // so it is cut. With a 10-pixel corner the distance is 5.5 × 1.414 = 7.8, so it would stay.
    // The other points mirror this one.
    for (const QPoint p : { QPoint(0, 0), QPoint(4, 4), QPoint(295, 4), QPoint(4, 195), QPoint(295, 195) })
        EXPECT_EQ(alphaAt(cut, p.x(), p.y()), 0) << p.x() << "," << p.y();
    // (7, 7) lies 12.5 × 1.414 = 17.7 pixels from the middle of the corner, just inside the arc,
    // while (20, 0) and (0, 20) lie where the straight edges begin. Together with the points above
    // they hold the radius from both sides.
    for (const QPoint p : { QPoint(7, 7), QPoint(20, 0), QPoint(0, 20), QPoint(150, 100) })
        EXPECT_EQ(cut.pixel(p), body) << p.x() << "," << p.y();
    const QImage atScale1 = render(shot, recipe, 1);
    EXPECT_EQ(alphaAt(atScale1, 4, 4), 255) << "radius 10 pixels at scale 1";

    // With a drawn frame or a background nothing is cut.
    recipe.chrome = WindowChrome {};
    EXPECT_EQ(alphaAt(render(shot, recipe, 2), 4, 56 + 4), 255);
    recipe.chrome.reset();
    recipe.windowCorners = false;
    EXPECT_EQ(render(shot, recipe, 2), shot) << "no window corners: neither filled nor cut";
}

TEST(RenderCrop, SmallWindowRadiiFillNothing)
{
    const QImage shot = windowShot(100, 60, 4);
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.crop = Rect(0, 0, 1, 1);
    recipe.windowCorners = true;
    recipe.transparentCorners = false;
    // The shot has magenta in its 4-pixel corners, so any fill would show as a difference. Radii
    // up to and including 1 must leave them alone.
    for (const double radius : { 0.0, 0.5, 1.0 }) {
        recipe.windowRadius = radius;
        EXPECT_EQ(render(shot, recipe, 1), shot) << radius;
    }
}

TEST(RenderCanvas, PaddingShotRadiusAndCanvasCornersScaleWithThePixelScale)
{
    OutputRecipe recipe = blueCanvas();
    // The picture grows with the scale, so both rounds show the same 400 × 200 point shot and the
    // padding stays 26 points. The canvas is 452 × 252 pixels at scale 1 and 904 × 504 at scale 2.
    for (const int s : { 1, 2 }) {
        const QImage out = render(filled(400 * s, 200 * s, red), recipe, s);
        const int pad = padding400 * s;
        ASSERT_EQ(out.size(), QSize((400 + 2 * padding400) * s, (200 + 2 * padding400) * s)) << s;
        const int midY = out.height() / 2, midX = out.width() / 2;
        // Each pair of probes straddles one edge of the shot, so padding that is off by a single
        // pixel fails. They sit on the middle row and column, away from both kinds of rounded
        // corner.
        EXPECT_EQ(out.pixel(pad - 1, midY), blue) << s;
        EXPECT_EQ(out.pixel(pad, midY), red) << s;
        EXPECT_EQ(out.pixel(pad + 400 * s - 1, midY), red) << s;
        EXPECT_EQ(out.pixel(pad + 400 * s, midY), blue) << s;
        EXPECT_EQ(out.pixel(midX, pad - 1), blue) << s;
        EXPECT_EQ(out.pixel(midX, pad), red) << s;

        // The shot's corners: radius 10 points, 20 pixels at scale 2.
        EXPECT_EQ(out.pixel(pad + 4 * s, pad + 4 * s), red) << s;
        EXPECT_NE(out.pixel(pad + 1, pad + 1), red) << s;
        // The offset is deliberately not multiplied by s. Measured from the middle of the corner,
        // the pixel is 7.8 away at radius 10 and so inside, but 21.9 away at radius 20 and so
        // outside.
        EXPECT_EQ(out.pixel(pad + 4, pad + 4) == red, s == 1) << "(4, 4) lies outside a 20-pixel corner only";

        // The canvas corners: 14 × k × s with k = 0.6, so 8.4 and 16.8 pixels.
        EXPECT_EQ(alphaAt(out, 0, 0), 0) << s;
        // Also a fixed pixel at both scales: 4.9 × 1.414 = 6.9 is within the 8.4 radius, so it is
        // drawn, while 13.3 × 1.414 = 18.8 is beyond 16.8, so it is clear.
        EXPECT_EQ(alphaAt(out, 3, 3) == 0, s == 2) << s;
        EXPECT_EQ(alphaAt(out, out.width() - 1, out.height() - 1), 0) << s;
        EXPECT_EQ(out.pixel(0, midY), blue) << s;
        EXPECT_EQ(out.pixel(midX, 0), blue) << s;
    }
    recipe.transparentCorners = false;
    const QImage square = render(filled(400, 200, red), recipe, 1);
    EXPECT_EQ(square.pixel(0, 0), blue);
}

TEST(RenderCanvas, ShadowFallsBelowTheShotAndScalesWithThePixelScale)
{
    OutputRecipe recipe = blueCanvas();
    recipe.style.shadowOn = true;
    recipe.style.shadowAmount = 60;
    const QImage one = render(filled(400, 200, red), recipe, 1);
    const QImage two = render(filled(800, 400, red), recipe, 2);
    // One past the last row of the shot: 26 + 200 = 226 at scale 1 and 452 at scale 2, so a
    // distance of 0 below already means the padding.
    const int bottom1 = padding400 + 200, bottom2 = 2 * bottom1;
    const int top1 = padding400, top2 = 2 * top1;
    const int mid1 = one.width() / 2, mid2 = two.width() / 2;

    // Offset downwards: darker just below the shot than just above it.
    EXPECT_GT(darkness(one, mid1, bottom1 + 3), 30);
    EXPECT_GT(darkness(one, mid1, bottom1 + 3), darkness(one, mid1, top1 - 4) + 15);
    // Scale 2 draws the same shadow at twice the size: the same darkness at twice the distance.
    for (const int d : { 2, 5, 10, 16, 22 }) {
        EXPECT_NEAR(darkness(two, mid2, bottom2 + 2 * d), darkness(one, mid1, bottom1 + d), 6) << "below, " << d;
        // The extra 1 steps off the shot, because the top edge is the shot's first row whereas the
        // bottom edge is already the first row outside. Distances up to 22 keep the probes within
        // the 26 points of padding.
        EXPECT_NEAR(darkness(two, mid2, top2 - 2 * d - 1), darkness(one, mid1, top1 - d - 1), 6) << "above, " << d;
        EXPECT_NEAR(darkness(two, 2 * padding400 - 2 * d - 1, two.height() / 2),
            darkness(one, padding400 - d - 1, one.height() / 2), 6) << "left, " << d;
    }
    // It fades out: the far canvas edge beside the middle of the shot is nearly untouched.
    EXPECT_LT(darkness(two, 0, two.height() / 2), 20);

    recipe.style.shadowAmount = 0;
    EXPECT_EQ(render(filled(400, 200, red), recipe, 1).pixel(mid1, bottom1 + 3), blue) << "amount 0 casts nothing";
    recipe.style.shadowAmount = 150;
    // Compared as whole images, so the clamp must hold for the spread and offset of the shadow as
    // well as for its darkness.
    const QImage over = render(filled(400, 200, red), recipe, 1);
    recipe.style.shadowAmount = 100;
    EXPECT_EQ(over, render(filled(400, 200, red), recipe, 1)) << "amounts above 100 act as 100";
}

TEST(RenderCanvas, CornerRadiusOfTheShot)
{
    // squareCorner tells whether the shot's very corner pixel is red. roundAt3 tells whether the
    // pixel one further in on both axes is still cut away.
    struct Case { bool windowCorners; double windowRadius; bool chrome; bool squareCorner; bool roundAt3; };
    for (const auto& [windowCorners, windowRadius, chrome, squareCorner, roundAt3] : std::initializer_list<Case> {
             { true, 0, false, true, false },    // a window without rounding: square
             { true, 3, false, false, false },   // 3 points: (3, 3) inside
             { false, 0, false, false, true },   // no window: 10 points
             { false, 0, true, false, true } }) { // a drawn frame: 10 points on this system
        OutputRecipe recipe = blueCanvas();
        recipe.windowCorners = windowCorners;
        recipe.windowRadius = windowRadius;
        if (chrome)
            recipe.chrome = WindowChrome {};
        const QImage out = render(filled(400, 200, red), recipe, 1);
        const int pad = padding400;
        EXPECT_EQ(isRed(out.pixel(pad, pad)), squareCorner) << windowCorners << windowRadius << chrome;
        // With radius 3 the centre of this pixel is 1.5 × 1.414 = 2.1 from the middle of the
        // corner, so it is red. With radius 10 it is 8.5 × 1.414 = 12.0 away, so the backdrop
        // shows. That tells a 3-point corner from a 10-point one.
        EXPECT_EQ(!isRed(out.pixel(pad + 1, pad + 1)), roundAt3) << windowCorners << windowRadius << chrome;
    }
}

TEST(RenderCanvas, WithoutBackgroundOffsetShadowAndTiltDoNothing)
{
    const QImage shot = filled(300, 200, red);
    OutputRecipe recipe = OutputRecipe::plain();
    // Taken before the fields change. The equality below covers the size too, so none of these
    // settings may add room around the shot while the background is off.
    const QImage plain = render(shot, recipe, 2);
    recipe.offset = { 40, -30 };
    recipe.style.shadowOn = true;
    recipe.mockup.on = true;
    recipe.transparentCorners = false;
    EXPECT_EQ(render(shot, recipe, 2), plain);
}

TEST(RenderCanvas, OffsetMovesTheShotInPoints)
{
    OutputRecipe recipe = blueCanvas();
    recipe.transparentCorners = false;
    recipe.offset = { 10, 5 };
    const QImage out = render(filled(800, 400, red), recipe, 2);
    const int pad = 2 * padding400;
    // The offset is in points: { 10, 5 } at scale 2 moves the shot 20 pixels right and 10 down.
    // With 52 pixels of padding its first red column is 72 and its first red row 62.
    EXPECT_EQ(out.pixel(pad + 19, out.height() / 2), blue);
    EXPECT_EQ(out.pixel(pad + 20, out.height() / 2), red);
    EXPECT_EQ(out.pixel(out.width() / 2, pad + 9), blue);
    EXPECT_EQ(out.pixel(out.width() / 2, pad + 10), red);
}

TEST(RenderCanvas, ScreenSizeFitsTheShotAndCentresIt)
{
    OutputRecipe recipe = blueCanvas();
    recipe.transparentCorners = false;
    recipe.screen = Size(400, 400);
    // An 800 × 400 point shot at scale 1 on a 400-point screen: drawn at half size, centred.
    const QImage out = render(filled(800, 400, red), recipe, 1);
    // The padding follows the 400-point screen and not the 800-point shot, which is why padding400
    // fits here. The canvas is a square of 452 pixels.
    ASSERT_EQ(out.size(), QSize(400 + 2 * padding400, 400 + 2 * padding400));
    // Half size makes the shot 400 × 200, which leaves 200 rows of the 400-point screen, 100 above
    // and 100 below. It therefore covers rows 126 to 325.
    const int top = padding400 + 100;
    EXPECT_EQ(out.pixel(out.width() / 2, top - 1), blue);
    EXPECT_EQ(out.pixel(out.width() / 2, top), red);
    EXPECT_EQ(out.pixel(out.width() / 2, top + 199), red);
    EXPECT_EQ(out.pixel(out.width() / 2, top + 200), blue);
}

TEST(RenderTilt, TiltedShotLiesInsideItsFlatPlaceAndCastsItsShadow)
{
    OutputRecipe recipe = blueCanvas();
    recipe.transparentCorners = false;
    recipe.mockup.on = true;
    const QImage out = render(filled(800, 400, red), recipe, 2);
    // Without the tilt the shot would fill columns 52 to 851 and rows 52 to 451. The corner probes
    // below lie two pixels inside that place.
    const int pad = 2 * padding400;
    EXPECT_EQ(out.pixel(out.width() / 2, out.height() / 2), red);
    // Shrunk by 0.92 about the centre and turned: the flat shot's corners show the backdrop.
    for (const QPoint p : { QPoint(pad + 2, pad + 2), QPoint(pad + 797, pad + 2), QPoint(pad + 2, pad + 397), QPoint(pad + 797, pad + 397) })
        EXPECT_EQ(out.pixel(p), blue) << p.x() << "," << p.y();
    // The card's edges are antialiased: some pixel along the middle row is between red and blue.
    bool soft = false;
    // Pure backdrop has no red and the pure shot has 255, so only a blended pixel falls between 20
    // and 235. A hard, jagged edge would give none.
    for (int x = 0; x < out.width(); ++x)
        soft = soft || (qRed(out.pixel(x, out.height() / 2)) > 20 && qRed(out.pixel(x, out.height() / 2)) < 235);
    EXPECT_TRUE(soft);

    recipe.style.shadowOn = true;
    const QImage shaded = render(filled(800, 400, red), recipe, 2);
    int darker = 0;
    // Samples every eighth column, 100 in all, halfway down the lower padding. Comparing with the
    // unshaded tilted picture cancels out the tilt itself, so only the shadow can make a column
    // darker.
    for (int x = pad; x < out.width() - pad; x += 8)
        darker += darkness(shaded, x, out.height() - pad / 2) > darkness(out, x, out.height() - pad / 2) ? 1 : 0;
    EXPECT_GT(darker, 20) << "the tilted card casts a shadow on the padding below it";
}

TEST(RenderDevice, WithoutBackgroundTheResultIsTheDevicePicture)
{
    const QImage shot = filled(1200, 800, red);
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.device = DeviceFrame { DeviceFrame::Kind::laptop };
    recipe.mockup.on = true;
    const QImage out = render(shot, recipe, 2);
    // The mockup is on and the scale is 2, yet neither may show without a background. The
    // conversion is needed because QImage equality also compares the pixel format.
    EXPECT_EQ(out, recipe.device->render(shot).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(RenderDevice, OnACanvasTheDeviceCastsItsShadow)
{
    const QImage shot = filled(1200, 800, red);
    OutputRecipe recipe = blueCanvas();
    recipe.transparentCorners = false;
    recipe.device = DeviceFrame { DeviceFrame::Kind::tablet };
    const QImage device = recipe.device->render(shot);
    const QImage flat = render(shot, recipe, 2);
    // The canvas adds padding around the device, so it has to be wider than the device picture
    // alone.
    EXPECT_GT(flat.width(), device.width());
    EXPECT_EQ(flat.pixel(flat.width() / 2, flat.height() / 2), red);
    recipe.style.shadowOn = true;
    const QImage shaded = render(shot, recipe, 2);
    EXPECT_NE(shaded, flat);
    // The shadow belongs behind the device, so the screen in the middle keeps its exact colour.
    EXPECT_EQ(shaded.pixel(flat.width() / 2, flat.height() / 2), red);
    recipe.mockup.on = true;
    const QImage tilted = render(shot, recipe, 2);
    // Tilting happens within the room already laid out, so it changes pixels but never the canvas
    // size here.
    EXPECT_EQ(tilted.size(), flat.size());
    EXPECT_NE(tilted, shaded);
}

TEST(OverlayCanvasMarks, NothingToDrawReturnsTheInput)
{
    const QImage output = filled(50, 40, blue);
    // Equal cache keys mean that both images share the same data, so this proves that nothing was
    // copied or repainted, which comparing pixels could not.
    EXPECT_EQ(AnnotationRenderer::overlayCanvasMarks(output, {}, 2).cacheKey(), output.cacheKey());
}

TEST(OverlayCanvasMarks, TransparentCanvasCornersSurvive)
{
    OutputRecipe recipe = blueCanvas();
    const QImage output = render(filled(400, 200, red), recipe, 2);
    ASSERT_EQ(alphaAt(output, 0, 0), 0);
    // A highlight over the whole canvas, reaching into every corner.
    Annotation wash = Annotation::make(AnnotationKind::highlight, { -0.1, -0.1, 1.2, 1.2 }, AnnotationColor::yellow);
    // Mark rectangles are fractions of the output, so this one starts a tenth before each edge and
    // ends a tenth past the opposite one.
    wash.onCanvas = true;
    const QImage marked = AnnotationRenderer::overlayCanvasMarks(output, { wash }, 2);
    ASSERT_EQ(marked.size(), output.size());
    for (const QPoint p : { QPoint(0, 0), QPoint(3, 3), QPoint(marked.width() - 1, 0), QPoint(0, marked.height() - 1),
             QPoint(marked.width() - 1, marked.height() - 1) })
        EXPECT_EQ(marked.pixel(p), 0u) << p.x() << "," << p.y();
    // An edge pixel of a corner keeps at most the alpha it had.
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(alphaAt(marked, i, 16 - i), alphaAt(output, i, 16 - i));
    EXPECT_NE(marked.pixel(marked.width() / 2, 10), output.pixel(output.width() / 2, 10)) << "the mark shows on the canvas";
}

// Marks on the canvas come out as if drawn over the whole output, whether the overlay works on
// the marks' area alone (strokes, text, badges) or on the whole picture (a spotlight's dimming);
// pixels no mark reaches, the canvas's soft corner edges among them, are left exactly as they were;
// and a caller that keeps its output finds it unchanged.
TEST(OverlayCanvasMarks, MarksLookAsDrawnOverTheWholeOutputAndTheRestStaysAsItWas)
{
    const auto onCanvas = [](Annotation mark) {
        mark.onCanvas = true;
        return mark;
    };
    Annotation arrow = Annotation::make(AnnotationKind::arrow, { 0.3, 0.85, 0.2, 0.13 }, AnnotationColor::red);
    // Points are fractions of the whole output, like the rectangles. This arrow has three of them,
    // so the reference comparison covers more than a straight line.
    arrow.points = { { 0.3, 0.98 }, { 0.5, 0.85 }, { 0.35, 0.8 } };
    Annotation text = Annotation::make(AnnotationKind::text, { 0.55, 0.9, 0.4, 0.08 }, AnnotationColor::blue);
    text.text = QStringLiteral("Release notes, wrapped across the padding");
    Annotation step = Annotation::make(AnnotationKind::step, { 0.97, 0.5, 0, 0 }, AnnotationColor::yellow);
    step.number = 7;
    Annotation pencil = Annotation::make(AnnotationKind::pencil, { 0.05, 0.2, 0.1, 0.6 }, AnnotationColor::green);
    pencil.points = { { 0.05, 0.2 }, { 0.12, 0.4 }, { 0.06, 0.6 }, { 0.15, 0.8 } };
    const std::vector<Annotation> local { onCanvas(arrow), onCanvas(text), onCanvas(step), onCanvas(pencil),
        onCanvas(Annotation::make(AnnotationKind::box, { 0.6, -0.05, 0.3, 0.15 }, AnnotationColor::purple)),
        onCanvas(Annotation::make(AnnotationKind::highlight, { 0.2, 0.02, 0.3, 0.05 }, AnnotationColor::yellow)) };
    std::vector<Annotation> spread = local;
    // A spotlight changes the picture outside its own rectangle, so adding it forces the case
    // where the area to repaint is the whole output.
    spread.push_back(onCanvas(Annotation::make(AnnotationKind::spotlight, { 0.4, 0.4, 0.2, 0.2 }, AnnotationColor::black)));

    const QImage output = render(filled(400, 200, red), blueCanvas(), 2);
    // A deep copy. A plain assignment would share the pixels with output, and would then not be a
    // separate record to compare with.
    const QImage before = output.copy();
    ASSERT_EQ(alphaAt(output, 0, 0), 0);
    for (const auto& [name, marks] : { std::pair { "near themselves", local }, std::pair { "over everything", spread } }) {
        // The reference: the same marks flattened over the complete output, with no shortcut to a
        // smaller area.
        const std::optional<QImage> overAll = AnnotationRenderer::flatten(output, marks, std::nullopt, std::nullopt, 2);
        ASSERT_TRUE(overAll);
        const QImage marked = AnnotationRenderer::overlayCanvasMarks(output, marks, 2);
        ASSERT_EQ(marked.size(), output.size()) << name;
        EXPECT_EQ(output, before) << name << ": the caller's output is untouched";
        // The temporary copy is the only holder of its pixels, whereas output above is still held
        // here. Both ways of passing the picture must give the same result.
        EXPECT_EQ(AnnotationRenderer::overlayCanvasMarks(output.copy(), marks, 2), marked) << name << ": handed over";
        int differing = 0;
        for (int y = 0; y < output.height(); ++y)
            for (int x = 0; x < output.width(); ++x) {
                const int alpha = alphaAt(output, x, y);
                // Opaque pixels must equal the reference exactly and clear ones must stay clear.
                // Partly transparent pixels are not counted, since the reference may raise their
                // alpha; the loop at the end checks those of one corner.
                if (alpha == 255)
                    differing += marked.pixel(x, y) != overAll->pixel(x, y);
                else if (alpha == 0)
                    differing += marked.pixel(x, y) != 0u;
            }
        EXPECT_EQ(differing, 0) << name;
        EXPECT_NE(marked, output) << name << ": the marks show";
    }
    // The top-left corner's soft edge is far from every mark.
    const QImage marked = AnnotationRenderer::overlayCanvasMarks(output, local, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(marked.pixel(i, 16 - i), output.pixel(i, 16 - i)) << i;
}

TEST(Downscale, LongSideLimitedAndScaleReducedByTheSameRatio)
{
    const QImage wide = filled(4000, 1000, red);
    // The long side goes from 4000 to 2000, a ratio of 0.5, so the height becomes 500 and the
    // scale drops from 2 to 1. The size in points stays 2000 × 500.
    const AnnotationRenderer::Downscaled smaller = AnnotationRenderer::downscale(wide, 2000, 2);
    EXPECT_EQ(smaller.image.size(), QSize(2000, 500));
    EXPECT_DOUBLE_EQ(smaller.scale, 1);
    EXPECT_EQ(smaller.image.pixel(1000, 250), red);

    const QImage small = filled(1500, 800, red);
    const AnnotationRenderer::Downscaled same = AnnotationRenderer::downscale(small, 2000, 2);
    // 1500 is already within the limit, so the very same image comes back, neither copied nor
    // enlarged.
    EXPECT_EQ(same.image.cacheKey(), small.cacheKey());
    EXPECT_DOUBLE_EQ(same.scale, 2);

    const AnnotationRenderer::Downscaled tall = AnnotationRenderer::downscale(filled(3, 3000, red), 2000, 1);
    // Here the height is the long side: 2000 / 3000 takes the width from 3 to 2.
    EXPECT_EQ(tall.image.size(), QSize(2, 2000));
}

TEST(PngData, DensityRecordsTheScale)
{
    struct Case { double scale; double dotsPerInch; };
    // 72 dots per inch for each unit of scale, but not below 72: scale 0.5 records 72 and not 36.
    for (const auto& [scale, dotsPerInch] : std::initializer_list<Case> { { 2, 144 }, { 1, 72 }, { 0.5, 72 } }) {
        const std::optional<QByteArray> png = AnnotationRenderer::pngData(filled(40, 30, red), scale);
        ASSERT_TRUE(png);
        QBuffer buffer;
        buffer.setData(*png);
        QImageReader reader(&buffer, "png");
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), QSize(40, 30));
        // PNG stores whole dots per metre, so the value cannot come back exactly. 144 dots per
        // inch is 5669.3 per metre, stored as 5669, which reads back as 143.99.
        EXPECT_NEAR(decoded.dotsPerMeterX() * 0.0254, dotsPerInch, 0.05) << scale;
        EXPECT_EQ(decoded.pixel(5, 5), red);
    }
}

TEST(Flatten, ARedactionPixellatesThePictureLayersUnderIt)
{
    // A picture of one-pixel black and white stripes, placed over the left half of a blue shot.
    QImage stripes(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // The annotation carries only the id, so the picture has to be in the shared store before
    // flatten is called.
    const QString id = ImageLayerStore::shared().store(stripes);
    Annotation picture = Annotation::make(AnnotationKind::image, { 0, 0, 0.5, 1 }, AnnotationColor::red);
    picture.imageID = id;
    picture.imageStyle = ImageLayerStyle {};
    // No rounding and no shadow, so that the left half holds nothing but stripes. At 100 × 100
    // pixels it matches the picture's own size, and the one-pixel stripes stay sharp.
    picture.imageStyle->cornerRadius = 0;
    picture.imageStyle->shadow = false;
    const Annotation redaction = Annotation::make(AnnotationKind::redact, { 0, 0, 1, 1 }, AnnotationColor::black);
    const QImage shot = filled(200, 100, blue);

    const std::optional<QImage> plain = AnnotationRenderer::flatten(shot, { picture }, std::nullopt, std::nullopt, 1);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->pixel(40, 50), plain->pixel(41, 50)) << "the stripes are drawn";

    // Listed before the picture, the redaction still covers it: its blocks average the stripes to
    // grey (pixellating the shot alone would show blue there).
    const std::optional<QImage> hidden = AnnotationRenderer::flatten(shot, { redaction, picture }, std::nullopt, std::nullopt, 1);
    ASSERT_TRUE(hidden);
    // Neighbouring columns differed before, so ten equal ones show that the stripes are gone. The
    // tolerance around 128 leaves room for blocks that hold one more stripe of one colour than of
    // the other.
    for (int x = 40; x < 50; ++x)
        EXPECT_EQ(hidden->pixel(x, 50), hidden->pixel(40, 50)) << x;
    EXPECT_NEAR(qRed(hidden->pixel(45, 55)), 128, 20);
    EXPECT_NEAR(qBlue(hidden->pixel(45, 55)), 128, 20);
    // The redaction covers this half as well, but averaging flat blue gives the same blue.
    EXPECT_EQ(hidden->pixel(150, 50), blue);
}
