/*
 * Draws lists of marks onto up to three transparent images, one for what lies under the other
 * marks (redactions, lenses, pictures), one for highlights and one for the rest, and probes which
 * pixels each holds. It also checks the bounds set aside for a mark, and that layers grown by
 * added pictures equal those built from the whole list. Frames are fractions of the picture, so
 * the probes are worked out from its size in pixels. Redaction tests read a patterned backdrop,
 * while the growing tests pass none and compare whole layers exactly.
 */
#include "render/CanvasLayers.h"
#include "render/MarkBounds.h"

#include "model/AnnotationHitTester.h"
#include "model/QtConversions.h"
#include "render/ImageHelpers.h"
#include "render/ImageLayerStore.h"
#include "render/Pixellate.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;

namespace {

// A frame of 0.25 × 0.25 covers 100 × 75 pixels at this size. The probe coordinates in the tests
// are fixed numbers, so changing either value means working them out again.
constexpr int width = 400;
constexpr int height = 300;

// One-pixel black and white checks: a block of the pixellation is an even grey, so a pixel that is
// pure black or white shows what a redaction hides.
QImage fineChecks(int w = width, int h = height)
{
    // Needs no clearing beforehand, since the loops set each pixel.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

Annotation mark(AnnotationKind kind, const Rect& frame, AnnotationColor color = AnnotationColor::red)
{
    return Annotation::make(kind, frame, color);
}

Annotation lens(const Rect& frame, LoupeStyle::Look look)
{
    Annotation m = mark(AnnotationKind::magnifier, frame, AnnotationColor::blue);
    // The source is the middle half of the frame in both directions: a frame of { 0.3, 0.3, 0.3,
    // 0.4 } reads from { 0.375, 0.4, 0.15, 0.2 }.
    m.source = Rect { frame.minX() + frame.width() / 4, frame.minY() + frame.height() / 4, frame.width() / 2,
        frame.height() / 2 };
    m.loupe = LoupeStyle { look, LoupeStyle::Shape::circle, LoupeStyle::Placement::inPlace };
    return m;
}

// The mean of black and white is about 128; the limits leave room around it but shut out both pure
// values. Red alone is enough because the checks have no hue, and a transparent pixel never
// counts.
bool isGrey(QRgb p) { return qAlpha(p) == 255 && qRed(p) > 60 && qRed(p) < 195; }

}

TEST(CanvasLayers, EachKindGoesToItsLayer)
{
    // Without marks no layer exists at all; a layer is left unset, not made as an empty image.
    EXPECT_EQ(canvasLayers({}, fineChecks(), width, height, 1), CanvasLayers {});

    const CanvasLayers highlightsOnly
        = canvasLayers({ mark(AnnotationKind::highlight, { 0.1, 0.1, 0.3, 0.1 }) }, fineChecks(), width, height, 1);
    EXPECT_FALSE(highlightsOnly.under);
    EXPECT_FALSE(highlightsOnly.marks);
    ASSERT_TRUE(highlightsOnly.highlights);

    // The frame starts at column 200 and row 150 and spans 100 × 75 pixels, so (195, 170) lies on
    // its left outline and (250, 190) well inside.
    const Annotation box = mark(AnnotationKind::box, { 0.5, 0.5, 0.25, 0.25 }, AnnotationColor::green);
    const Annotation redaction = mark(AnnotationKind::redact, { 0.0, 0.0, 0.25, 0.25 });
    // The redaction comes last in the list and still goes on the under layer: the kind decides the
    // layer, not the position.
    const CanvasLayers all = canvasLayers({ box, mark(AnnotationKind::highlight, { 0.1, 0.6, 0.3, 0.1 }), redaction },
        fineChecks(), width, height, 1);
    ASSERT_TRUE(all.under && all.highlights && all.marks);
    for (const QImage* layer : { &*all.under, &*all.highlights, &*all.marks })
        EXPECT_EQ(layer->size(), QSize(width, height));
    // Probes: the box's outline only on the marks layer, the redaction's pixellated blocks only on
    // the under layer, the highlight's translucent colour only on its own; transparency elsewhere.
    const QPoint outline(int(0.5 * width) - 5, 170); // 3 px outside the frame plus half the 4 px stroke
    EXPECT_TRUE(toQt(box.displayColor()).rgb() == all.marks->pixelColor(outline).rgb()) << "box outline";
    EXPECT_EQ(all.marks->pixelColor(250, 190).alpha(), 0) << "inside the box";
    EXPECT_EQ(all.under->pixelColor(outline).alpha(), 0);
    EXPECT_TRUE(isGrey(all.under->pixel(50, 40)));
    EXPECT_EQ(all.under->pixelColor(200, 150).alpha(), 0);
    EXPECT_EQ(all.marks->pixelColor(50, 40).alpha(), 0);
    // The highlight covers columns 40 to 159 and rows 180 to 209, so this probe is in its middle.
    // The alpha limits accept neither an opaque fill nor a barely visible one.
    const QColor highlight = all.highlights->pixelColor(80, 195);
    EXPECT_GT(highlight.alpha(), 80);
    EXPECT_LT(highlight.alpha(), 150);
    EXPECT_EQ(all.highlights->pixelColor(50, 40).alpha(), 0);
}

TEST(CanvasLayers, SizeIsRoundedHalfAwayFromZeroAndAtLeastOnePixel)
{
    const std::vector<Annotation> marks { mark(AnnotationKind::box, { 0, 0, 1, 1 }) };
    // 2.5 rounds up to 3 and 2.49 down to 2; 0.4 would round to 0 and is raised to 1.
    for (const auto& [w, expected] : std::initializer_list<std::pair<double, int>> { { 0.4, 1 }, { 2.5, 3 }, { 2.49, 2 } })
        EXPECT_EQ(canvasLayers(marks, std::nullopt, w, 10, 1).marks->width(), expected) << w;
    // A width that is not finite gives no layers, even though there is a mark to draw.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(canvasLayers(marks, std::nullopt, bad, 10, 1), CanvasLayers {});
}

TEST(CanvasLayers, LensesOverARedactionShowTheBlocksNeverTheHiddenPixels)
{
    // The redaction covers columns 40 to 359 and rows 30 to 269. The lens and the part it reads
    // lie wholly inside, so whatever the lens shows must come from pixellated blocks.
    const Annotation redaction = mark(AnnotationKind::redact, { 0.1, 0.1, 0.8, 0.8 });
    for (const auto look : { LoupeStyle::Look::classic, LoupeStyle::Look::glass }) {
        const Annotation magnifier = lens({ 0.3, 0.3, 0.3, 0.4 }, look);
        // The lens listed before the redaction, with and without a spotlight reading the layer again.
        for (const auto& marks : { std::vector<Annotation> { magnifier, redaction },
                 std::vector<Annotation> { magnifier, redaction, mark(AnnotationKind::spotlight, { 0.8, 0.8, 0.05, 0.05 }) } }) {
            const CanvasLayers layers = canvasLayers(marks, fineChecks(), width, height, 1);
            ASSERT_TRUE(layers.under);
            // The flat middle of the lens: 60 × 60 pixels around its centre (180, 150).
            for (int y = 130; y < 170; ++y)
                for (int x = 160; x < 200; ++x)
                    ASSERT_TRUE(isGrey(layers.under->pixel(x, y)))
                        << int(look) << " " << marks.size() << " at " << x << "," << y << ": " << std::hex
                        << layers.under->pixel(x, y);
        }
    }
}

TEST(CanvasLayers, BackdropOfAnotherSizeIsIgnored)
{
    const Annotation redaction = mark(AnnotationKind::redact, { 0.0, 0.0, 0.25, 0.25 });
    const Annotation magnifier = lens({ 0.5, 0.3, 0.3, 0.4 }, LoupeStyle::Look::classic);
    // One missing column is enough for the backdrop to count as absent. The redaction then has no
    // pixels to make blocks from, so its area stays transparent rather than showing a shifted
    // picture.
    const CanvasLayers layers
        = canvasLayers({ redaction, magnifier }, fineChecks(width - 1, height), width, height, 1);
    ASSERT_TRUE(layers.under);
    EXPECT_EQ(layers.under->pixelColor(50, 40).alpha(), 0) << "the redaction paints nothing visible";
    // The lens spans columns 200 to 319 and rows 90 to 209, so this probe is its centre.
    EXPECT_EQ(layers.under->pixelColor(260, 150), QColor(Qt::white)) << "the lens shows its plate only";
}

TEST(MarkBounds, HitBoundsGrownByTheKindsOutset)
{
    // 1000 × 500 pixels at scale 2: 500 × 250 points.
    const auto expected = [](const Annotation& m, double outsetPoints) {
        // The hit bounds are asked for in points but come back as fractions of the picture, which
        // is why they are multiplied by its pixels next. The outset is in points, so at scale 2 an
        // outset of 14 adds 28 pixels on each side and 56 to the width.
        const Rect b = AnnotationHitTester::rotatedBounds(m, 500, 250);
        return Rect(1000 * b.minX() - 2 * outsetPoints, 500 * b.minY() - 2 * outsetPoints,
            1000 * b.width() + 4 * outsetPoints, 500 * b.height() + 4 * outsetPoints)
            .integral();
    };
    const Rect frame { 0.1, 0.1, 0.2, 0.2 };
    Annotation glass = mark(AnnotationKind::magnifier, frame);
    glass.loupe = LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::inPlace };
    Annotation classic = glass;
    classic.loupe->look = LoupeStyle::Look::classic;
    struct Case { Annotation mark; double outset; };
    // Only the glass look needs the wide outset of 40; a magnifier without any loupe style is
    // treated like the classic one.
    for (const auto& [m, outset] : std::initializer_list<Case> { { mark(AnnotationKind::box, frame), 14 },
             { mark(AnnotationKind::popOut, frame), 44 }, { mark(AnnotationKind::image, frame), 26 }, { glass, 40 },
             { classic, 14 }, { mark(AnnotationKind::magnifier, frame), 14 } }) {
        const Rect bounds = markBounds(m, 1000, 500, 2);
        EXPECT_EQ(bounds, expected(m, outset)) << int(m.kind) << " " << outset;
        EXPECT_EQ(bounds, bounds.integral());
    }
    // The box: its hit bounds, whatever they hold, 28 pixels further on every side.
    const Rect box = markBounds(mark(AnnotationKind::box, frame), 1000, 500, 2);
    // The frame itself spans columns 100 to 300. Hit bounds may be larger than the frame, so these
    // are limits and not exact values.
    EXPECT_LE(box.minX(), 100 - 28);
    EXPECT_GE(box.maxX(), 300 + 28);
}

TEST(MarkBounds, ReachesATextsTip)
{
    Annotation text = mark(AnnotationKind::text, { 0.1, 0.1, 0.1, 0.05 });
    text.text = QStringLiteral("Note");
    // The tip lies far outside the text's frame, at pixel (800, 450). The bounds must stretch to
    // it plus the outset of 14 and still hold the frame, which starts at column 100.
    text.tip = Point { 0.8, 0.9 };
    const Rect bounds = markBounds(text, 1000, 500, 1);
    // Made integral outwards: the far edges may round up past a sum that is a hair above whole.
    EXPECT_GE(bounds.maxX(), 800 + 14);
    EXPECT_LE(bounds.maxX(), 800 + 15);
    EXPECT_GE(bounds.maxY(), 450 + 14);
    EXPECT_LE(bounds.maxY(), 450 + 15);
    EXPECT_LT(bounds.minX(), 100);
}

TEST(CanvasLayers, RedactionsShowTheBlocksOfTheWholePicturesGrid)
{
    // Only the redactions' own blocks are pixellated; they must be those of the whole grid.
    QImage backdrop(width, height, QImage::Format_ARGB32_Premultiplied);
    // The colour changes from pixel to pixel, so a block that starts at another place averages
    // other values and is noticed.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            backdrop.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    // These fractions miss whole pixels on purpose: 0.113 × 400 is 45.2 and 0.207 × 300 is 62.1. A
    // grid that began at the redaction's own corner would therefore not line up with the
    // picture's.
    const Annotation redaction = mark(AnnotationKind::redact, { 0.113, 0.207, 0.31, 0.29 });
    for (const double scale : { 1.0, 2.5 }) {
        const CanvasLayers layers = canvasLayers({ redaction }, backdrop, width, height, scale);
        // The reference pixellates the entire backdrop with the block size for this scale. Inside
        // the redaction the layer must match it exactly, and outside it must be fully transparent.
        const QImage whole = *pixellate(backdrop, pixellationBlock(scale));
        ASSERT_TRUE(layers.under);
        const QRect area = toQt(pixelRect(redaction.frame, Rect(0, 0, width, height))).toAlignedRect();
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
                ASSERT_EQ(layers.under->pixel(x, y), area.contains(x, y) ? whole.pixel(x, y) : 0u) << x << "," << y;
    }
}

namespace {

// A picture layer of a stored gradient with transparent corners, so that blending and shadows show.
Annotation pictureLayer(const Rect& frame, QColor colour, double rotation = 0, double opacity = 1)
{
    QImage picture(90, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is handed to the store.
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 90, 60);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, QColor(20, 200, 240, 160));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        // The ellipse is 8 pixels larger than the picture on each side, so the edges cut it off
        // and only the corners stay transparent.
        painter.drawEllipse(QRectF(0, 0, 90, 60).adjusted(-8, -8, 8, 8));
    }
    Annotation layer = mark(AnnotationKind::image, frame);
    // The mark carries just the ID; the pixels live in the shared store, so the picture has to be
    // stored before any layer is drawn from it.
    layer.imageID = ImageLayerStore::shared().store(picture);
    layer.imageStyle = ImageLayerStyle {};
    layer.imageStyle->opacity = opacity;
    // An unrotated layer keeps its default rotation instead of being given an explicit zero.
    if (rotation != 0)
        layer.rotation = rotation;
    return layer;
}

}

TEST(CanvasLayers, GrownLayersAreThoseOfAWholeBuild)
{
    const Annotation first = pictureLayer({ 0.1, 0.1, 0.5, 0.5 }, QColor(240, 40, 40));
    const Annotation second = pictureLayer({ 0.3, 0.2, 0.5, 0.5 }, QColor(40, 240, 40), 17);
    const Annotation third = pictureLayer({ 0.25, 0.35, 0.4, 0.45 }, QColor(40, 40, 240), 0, 0.6);
    const Annotation box = mark(AnnotationKind::box, { 0.5, 0.5, 0.25, 0.25 }, AnnotationColor::green);
    const Annotation highlight = mark(AnnotationKind::highlight, { 0.1, 0.6, 0.3, 0.1 });
    const Annotation redaction = mark(AnnotationKind::redact, { 0.0, 0.0, 0.25, 0.25 });
    using Marks = std::vector<Annotation>;
    // The last field tells whether the old layers can be extended. In these cases that works when
    // the old list stays as it was and only pictures, or nothing, follow it. A change to other
    // marks, a different order or a redaction below gives no result, and the layers must be built
    // whole.
    const struct {
        const char* name;
        Marks before, after;
        bool grows;
    } cases[] = {
        { "a first picture", {}, { first }, true },
        { "pictures put on top", { first }, { first, second, third }, true },
        { "a picture over others, the other layers kept", { box, first, highlight }, { box, first, highlight, second },
            true },
        { "nothing changed", { first, box }, { first, box }, true },
        { "a picture under the others", { second }, { first, second }, false },
        { "a picture removed", { first, second }, { first }, false },
        { "pictures reordered", { first, second }, { second, first }, false },
        { "a picture over a redaction", { redaction }, { redaction, first }, false },
        { "a box added", { first }, { first, box }, false },
        { "a highlight removed", { first, highlight }, { first, second }, false },
    };
    for (const double scale : { 1.0, 1.5 }) {
        for (const auto& c : cases) {
            const CanvasLayers before = canvasLayers(c.before, std::nullopt, width, height, scale);
            // Copying a QImage shares its pixels, so growing has to detach the under layer before
            // painting on it, or the copy held here would change as well.
            const CanvasLayers held = before; // as the canvas holds what it shows
            // A deep copy, which cannot change along with the shared pixels and so serves as the
            // reference.
            const QImage heldPixels = before.under ? before.under->copy() : QImage();
            const std::optional<CanvasLayers> grown = grownCanvasLayers(before, c.before, c.after, width, height, scale);
            ASSERT_EQ(grown.has_value(), c.grows) << c.name;
            if (held.under) {
                EXPECT_EQ(*held.under, heldPixels) << c.name << ": a layer someone holds is left as it was";
            }
            if (!grown)
                continue;
            const CanvasLayers whole = canvasLayers(c.after, std::nullopt, width, height, scale);
            // The match is exact, so blending a new picture onto the finished layer must round
            // just as drawing them all in one go does.
            EXPECT_EQ(*grown, whole) << c.name << " at " << scale;
            if (grown->under) {
                // Two layers that were both empty would also be equal, so the grown one is
                // compared with a clear image too.
                QImage clear(grown->under->size(), QImage::Format_ARGB32_Premultiplied);
                clear.fill(Qt::transparent);
                EXPECT_NE(*grown->under, clear) << c.name << ": the pictures are drawn";
            }
            if (before.marks) {
                // Equal pixels would not prove that the layer was kept. The cache key stays the
                // same only while both images share the same data, so a layer drawn again fails
                // here.
                EXPECT_EQ(grown->marks->cacheKey(), before.marks->cacheKey()) << c.name << ": kept, not drawn again";
            }
        }
    }
}
