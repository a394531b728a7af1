#include "render/MarkPainter.h"

#include "model/AnnotationHitTester.h"
#include "model/QtConversions.h"
#include "model/TextBlock.h"
#include "render/ImageLayerStore.h"
#include "render/MarkBounds.h"
#include "render/Pixellate.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace pixoranda;
namespace AR = pixoranda::AnnotationRenderer;

namespace {

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// One-pixel black and white squares: any unredacted pixel shown, even enlarged, is pure black or
// white; pixellated blocks of it are mid grey.
QImage checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return image;
}

QImage render(const QImage& image, const std::vector<Annotation>& marks, double scale = 1,
    const std::optional<QImage>& pixelated = std::nullopt, const std::optional<QImage>& backdrop = std::nullopt)
{
    QImage out = image.copy();
    QPainter painter(&out);
    AR::draw(marks, image, painter, pixelated, backdrop, scale);
    return out;
}

const QRgb red = toQt(paletteColor(AnnotationColor::red)).rgb();

Annotation mark(AnnotationKind kind, Rect frame, AnnotationColor colour = AnnotationColor::red)
{
    return Annotation::make(kind, frame, colour);
}

Annotation arrow(Point from, Point to, AnnotationColor colour = AnnotationColor::red)
{
    Annotation a = mark(AnnotationKind::arrow, pointsBoundingRect({ from, to }), colour);
    a.points = std::vector<Point> { from, to };
    return a;
}

Annotation text(Point origin, const QString& letters)
{
    Annotation t = mark(AnnotationKind::text, { origin.x, origin.y, 0, 0 });
    t.text = letters;
    return t;
}

bool isGrey(QRgb p, int tolerance)
{
    return std::abs(qRed(p) - 128) <= tolerance && std::abs(qGreen(p) - 128) <= tolerance
        && std::abs(qBlue(p) - 128) <= tolerance;
}

// How many pixels of `area` in `image` are not mid grey.
int nonGreyPixels(const QImage& image, const QRect& area, int tolerance = 20)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isGrey(image.pixel(x, y), tolerance) ? 0 : 1;
    return count;
}

}

TEST(MarkPainter, NoMarksLeaveThePictureAndThePainterAsTheyWere)
{
    const QImage image = checkerboard(64, 48);
    QImage out = image.copy();
    QPainter painter(&out);
    painter.translate(3, 4);
    const QTransform before = painter.transform();
    AR::draw({}, image, painter);
    AR::draw({ arrow({ 0.1, 0.5 }, { 0.9, 0.5 }) }, image, painter);
    EXPECT_EQ(painter.transform(), before);
    painter.end();
    EXPECT_EQ(out.copy(0, 0, 64, 10), image.copy(0, 0, 64, 10));
}

TEST(MarkPainter, KindsArePaintedInFixedPassesWhateverTheOrder)
{
    const QImage white = filled(200, 100, Qt::white);
    // A blue highlight listed after a red arrow still lies under it: the shaft keeps its own red
    // instead of the darkened one a multiplied blue would leave.
    Annotation highlight = mark(AnnotationKind::highlight, { 0.1, 0.3, 0.8, 0.4 }, AnnotationColor::blue);
    const QImage out = render(white, { arrow({ 0.05, 0.5 }, { 0.95, 0.5 }), highlight });
    EXPECT_EQ(out.pixel(60, 50), red);
    const QImage reversed = render(white, { highlight, arrow({ 0.05, 0.5 }, { 0.95, 0.5 }) });
    EXPECT_EQ(reversed.pixel(60, 50), out.pixel(60, 50));
    EXPECT_NE(out.pixel(60, 35), qRgb(255, 255, 255)); // the highlight is there around the shaft

    // A text listed first still lies above a heavy stroke listed after it.
    Annotation words = text({ 0.05, 0.2 }, QStringLiteral("HHHH"));
    words.textStyle = TextStyle {};
    words.textStyle->size = 30;
    words.textStyle->colorHex = QStringLiteral("#00FF00");
    const QImage alone = render(white, { words });
    Annotation pencil = mark(AnnotationKind::pencil, { 0, 0.2, 1, 0.5 });
    pencil.points = std::vector<Point> { { 0, 0.45 }, { 1, 0.45 } };
    pencil.weight = StrokeWeight::large;
    const QImage covered = render(white, { words, pencil }, 3);
    const QImage aloneScaled = render(white, { words }, 3);
    int glyphPixels = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (aloneScaled.pixel(x, y) != qRgb(0, 255, 0))
                continue;
            ++glyphPixels;
            EXPECT_EQ(covered.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
        }
    }
    EXPECT_GT(glyphPixels, 50);
    EXPECT_NE(covered, aloneScaled); // the stroke is there
    (void)alone;
}

TEST(MarkPainter, ARedactionNeverShowsThePixelsItCovers)
{
    const QImage image = checkerboard(300, 200);
    const Rect frame { 0.2, 0.25, 0.4, 0.5 }; // pixels 60…180 × 50…150
    const QRect area(60, 50, 120, 100);
    const QImage out = render(image, { mark(AnnotationKind::redact, frame) });
    EXPECT_EQ(nonGreyPixels(out, area, 2), 0);
    EXPECT_EQ(out.pixel(10, 10), image.pixel(10, 10));
    EXPECT_EQ(out.pixel(59, 50), image.pixel(59, 50));
    // The caller's pixellated copy is used when given.
    const QImage red = filled(300, 200, Qt::red);
    EXPECT_EQ(render(image, { mark(AnnotationKind::redact, frame) }, 1, red).pixel(100, 100), qRgb(255, 0, 0));
}

TEST(MarkPainter, ARedactionWhosePixellationFailsIsOneOpaqueMeanColour)
{
    // Left half opaque red, right half blue at half coverage: the mean weighs each pixel by how
    // much of it is there, and the fill is opaque whatever the picture's alpha.
    QImage image = filled(200, 100, Qt::red);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(100, 0, 100, 100, QColor(0, 0, 255, 128));
    }
    struct FailingPixellation {
        FailingPixellation()
        {
            AR::setRegionPixellation([](const QImage&, int, const QRect&, QRect*) -> std::optional<QImage> { return std::nullopt; });
        }
        ~FailingPixellation() { AR::setRegionPixellation(nullptr); }
    };
    const Rect frame { 0.25, 0.2, 0.5, 0.6 }; // pixels 50…150 × 20…80
    const QRect area(50, 20, 100, 60);
    QImage out;
    {
        FailingPixellation failing;
        out = render(image, { mark(AnnotationKind::redact, frame) });
    }
    const QColor expected = AR::opaqueMeanColor(image, area);
    EXPECT_EQ(expected.alpha(), 255);
    EXPECT_NEAR(expected.red(), 170, 2) << "red weighs twice the half-covered blue";
    EXPECT_NEAR(expected.blue(), 85, 2);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ASSERT_EQ(out.pixel(x, y), expected.rgb()) << x << "," << y;
    EXPECT_EQ(out.pixel(49, 50), image.pixel(49, 50));
    EXPECT_EQ(out.pixel(150, 50), image.pixel(150, 50));
    // With the real pixellation back the same mark shows blocks again, not one colour.
    const QImage blocks = render(image, { mark(AnnotationKind::redact, frame) });
    EXPECT_NE(blocks.pixel(55, 50), blocks.pixel(145, 50));
}

TEST(MarkPainter, EnlargedCopiesShowTheRedactionNotWhatItHides)
{
    const QImage image = checkerboard(400, 300);
    const Annotation redaction = mark(AnnotationKind::redact, { 0.1, 0.1, 0.8, 0.8 });

    Annotation popOut = mark(AnnotationKind::popOut, { 0.3, 0.3, 0.4, 0.4 });
    popOut.popOut = PopOutStyle { 1.3, 0, false, false };
    const QImage lifted = render(image, { popOut, redaction });
    // The lifted copy spans 0.24…0.76 of the picture; inside it every pixel is a pixellated grey.
    EXPECT_EQ(nonGreyPixels(lifted, QRect(104, 80, 192, 140)), 0);

    Annotation lens = mark(AnnotationKind::magnifier, { 0.05, 0.05, 0.3, 0.4 });
    lens.source = Rect { 0.4, 0.4, 0.1, 0.1 };
    lens.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    const QImage magnified = render(image, { lens, redaction });
    EXPECT_EQ(nonGreyPixels(magnified, QRect(50, 50, 20, 20)), 0); // the middle of the lens
    // With spotlights present the lens reads the picture again, still redacted.
    const QImage dimmed = render(image, { lens, redaction, mark(AnnotationKind::spotlight, { 0.6, 0.6, 0.1, 0.1 }) });
    for (int y = 50; y < 70; ++y)
        for (int x = 50; x < 70; ++x)
            ASSERT_TRUE(qRed(dimmed.pixel(x, y)) > 60 && qRed(dimmed.pixel(x, y)) < 160) << x << "," << y;
}

TEST(MarkPainter, PopOutsAndLensesCopyTheBackdropWhenGiven)
{
    const QImage image = filled(200, 200, Qt::white);
    const QImage backdrop = filled(200, 200, Qt::blue);
    Annotation popOut = mark(AnnotationKind::popOut, { 0.25, 0.25, 0.5, 0.5 });
    popOut.popOut = PopOutStyle { 1.1, 0, false, false };
    const QImage out = render(image, { popOut }, 1, std::nullopt, backdrop);
    EXPECT_EQ(out.pixel(100, 100), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(10, 10), qRgb(255, 255, 255)); // not dimmed: dimsRest is off
}

TEST(MarkPainter, SpotlightsDimAllButTheirHolesAndOverlapsAreDimmedAgain)
{
    const QImage image = filled(300, 100, Qt::white);
    const QImage out = render(image,
        { mark(AnnotationKind::spotlight, { 0.1, 0.2, 0.4, 0.6 }), mark(AnnotationKind::spotlight, { 0.3, 0.2, 0.4, 0.6 }) });
    const int dim = qRed(out.pixel(5, 5));
    EXPECT_NEAR(dim, 209, 2); // white under black at 0.18
    EXPECT_EQ(out.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(qRed(out.pixel(150, 50)), dim); // inside both holes
    EXPECT_EQ(out.pixel(200, 50), qRgb(255, 255, 255));
}

TEST(MarkPainter, PopOutDimmingCutsOutEveryPopOut)
{
    const QImage image = filled(300, 100, Qt::white);
    Annotation dims = mark(AnnotationKind::popOut, { 0.05, 0.2, 0.2, 0.6 });
    Annotation plain = mark(AnnotationKind::popOut, { 0.6, 0.2, 0.2, 0.6 });
    plain.popOut = PopOutStyle { 1.1, 8, false, false };
    const QImage out = render(image, { dims, plain });
    EXPECT_NEAR(qRed(out.pixel(150, 50)), 209, 2);    // between them: dimmed once
    EXPECT_EQ(out.pixel(210, 50), qRgb(255, 255, 255)); // inside the one that does not dim
    EXPECT_EQ(out.pixel(45, 50), qRgb(255, 255, 255));
}

TEST(MarkPainter, PopOutWithoutShadowDrawsNoPlateButItsCopyAndOutline)
{
    const QImage image = filled(200, 200, Qt::white);
    Annotation popOut = mark(AnnotationKind::popOut, { 0.25, 0.25, 0.5, 0.5 });
    popOut.popOut = PopOutStyle { 1.2, 0, false, false };
    const QImage out = render(image, { popOut }, 1, std::nullopt, filled(200, 200, Qt::green));
    EXPECT_EQ(out.pixel(100, 100), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(100, 190), qRgb(255, 255, 255)); // no shadow below
    popOut.popOut->shadow = true;
    const QImage shadowed = render(image, { popOut }, 1, std::nullopt, filled(200, 200, Qt::green));
    EXPECT_LT(qRed(shadowed.pixel(100, 175)), 250);
}

TEST(MarkPainter, StraightArrowHeadGeometry)
{
    const std::optional<AR::ArrowHead> head = AR::arrowHead({ 0, 0 }, { 100, 0 }, 4);
    ASSERT_TRUE(head);
    EXPECT_DOUBLE_EQ(head->shaftEnd.x, 88);
    EXPECT_DOUBLE_EQ(head->shaftEnd.y, 0);
    EXPECT_EQ(head->corners[0], (Point { 100, 0 }));
    EXPECT_DOUBLE_EQ(head->corners[1].x, 84);
    EXPECT_DOUBLE_EQ(head->corners[1].y, 7.6);
    EXPECT_DOUBLE_EQ(head->corners[2].x, 84);
    EXPECT_DOUBLE_EQ(head->corners[2].y, -7.6);
    // A short arrow: the head is 0.6 of its length.
    const std::optional<AR::ArrowHead> shortHead = AR::arrowHead({ 0, 0 }, { 0, 10 }, 4);
    ASSERT_TRUE(shortHead);
    EXPECT_DOUBLE_EQ(shortHead->corners[1].y, 4);
    EXPECT_DOUBLE_EQ(shortHead->corners[1].x, -2.85);
    EXPECT_FALSE(AR::arrowHead({ 5, 5 }, { 6, 5 }, 4));
    EXPECT_FALSE(AR::arrowHead({ 5, 5 }, { 5, 5 }, 4));
    EXPECT_FALSE(AR::arrowHead({ 0, 0 }, { std::nan(""), 0 }, 4));

    // An arrow that short is not drawn at all, shaft included.
    const QImage white = filled(100, 100, Qt::white);
    EXPECT_EQ(render(white, { arrow({ 0.5, 0.5 }, { 0.505, 0.5 }) }), white);
}

TEST(MarkPainter, CurvedArrowAndOddPointCounts)
{
    const QImage white = filled(200, 100, Qt::white);
    Annotation curved = arrow({ 0.1, 0.5 }, { 0.9, 0.5 });
    curved.points->push_back({ 0.9, 0.5 }); // control on the end: the head follows the chord
    const QImage out = render(white, { curved });
    // The open head's strokes go back and to both sides of the end at 30°.
    const double length = std::min(160.0 / 2, 4.2 * 4);
    const QPointF wing(180 - length * std::cos(M_PI / 6), 50 - length * std::sin(M_PI / 6));
    EXPECT_EQ(out.pixel(int(wing.x()), int(wing.y()) + 1), red);
    EXPECT_EQ(out.pixel(int(wing.x()), 100 - int(wing.y()) - 1), red);

    Annotation four = arrow({ 0.1, 0.5 }, { 0.9, 0.5 });
    four.points = std::vector<Point> { { 0.1, 0.5 }, { 0.9, 0.5 }, { 0.5, 0.1 }, { 0.5, 0.9 } };
    Annotation one = four;
    one.points = std::vector<Point> { { 0.5, 0.5 } };
    EXPECT_EQ(render(white, { four, one }), white);
}

TEST(MarkPainter, SmoothPathRunsThroughMidpoints)
{
    EXPECT_TRUE(AR::smoothPath({}).isEmpty());
    EXPECT_EQ(AR::smoothPath({ { 3, 4 } }).currentPosition(), QPointF(3, 4));
    const QPainterPath line = AR::smoothPath({ { 0, 0 }, { 10, 0 } });
    EXPECT_EQ(line.elementCount(), 2);
    const QPainterPath curve = AR::smoothPath({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 20, 10 } });
    EXPECT_TRUE(curve.contains(QPointF(0, 0)) || curve.pointAtPercent(0) == QPointF(0, 0));
    EXPECT_EQ(curve.currentPosition(), QPointF(20, 10));
    // Two quadratic segments end at the midpoints (10, 5) and (15, 10) before the last line.
    std::vector<QPointF> ends;
    for (int i = 0; i < curve.elementCount(); ++i)
        if (curve.elementAt(i).type != QPainterPath::CurveToDataElement || i + 1 == curve.elementCount()
            || curve.elementAt(i + 1).type != QPainterPath::CurveToDataElement)
            ends.push_back(curve.elementAt(i));
    EXPECT_NE(std::find(ends.begin(), ends.end(), QPointF(10, 5)), ends.end());
    EXPECT_NE(std::find(ends.begin(), ends.end(), QPointF(15, 10)), ends.end());
}

TEST(MarkPainter, BoxStrokeLiesOutsideTheFrameAndDefaultsToMediumWeight)
{
    const QImage white = filled(200, 200, Qt::white);
    Annotation box = mark(AnnotationKind::box, { 0.25, 0.25, 0.5, 0.5 }); // 50…150
    const QImage out = render(white, { box });
    // Medium is 4 px wide; its inner edge lies 3 px outside the frame: 5…9 px outside along an edge.
    EXPECT_EQ(out.pixel(100, 50 - 5), red);
    EXPECT_EQ(out.pixel(100, 50 - 2), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(100, 50 - 11), qRgb(255, 255, 255));
    box.weight = StrokeWeight::medium;
    EXPECT_EQ(render(white, { box }), out);
}

TEST(MarkPainter, StepBadgesPickDigitsByColourAndSizeByNumber)
{
    const QImage white = filled(100, 100, Qt::white);
    const auto darkest = [&](AnnotationColor colour, std::int64_t number) {
        Annotation step = mark(AnnotationKind::step, { 0.5, 0.5, 0, 0 }, colour);
        step.number = number;
        const QImage out = render(white, { step }, 2);
        int darkestLuma = 255, lightest = 0;
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x) {
                darkestLuma = std::min(darkestLuma, qGray(out.pixel(x, y)));
                lightest = std::max(lightest, qGray(out.pixel(x, y)));
            }
        return std::pair { darkestLuma, lightest };
    };
    EXPECT_LT(darkest(AnnotationColor::yellow, 3).first, 60);   // dark digits on yellow
    EXPECT_GT(darkest(AnnotationColor::blue, 3).second, 230);   // white digits on blue
    Annotation none = mark(AnnotationKind::step, { 0.5, 0.5, 0, 0 });
    EXPECT_EQ(render(white, { none }), white); // no number, no badge
}

TEST(MarkPainter, TextIsMeasuredLikeTheHitBoxAndDrawnInsideIt)
{
    EXPECT_GT(AR::measureText(QStringLiteral("Hello\n"), TextStyle {}, 500).height,
        AR::measureText(QStringLiteral("Hello"), TextStyle {}, 500).height);
    EXPECT_EQ(AR::measureText(QString(), TextStyle {}, 500), AR::measureText(QStringLiteral(" "), TextStyle {}, 500));

    // Centred and right-aligned text without a wrap width is drawn inside its hit box, not aligned
    // across the room to the image's right edge.
    const QImage white = filled(600, 120, Qt::white);
    for (const auto alignment : { TextStyle::Alignment::center, TextStyle::Alignment::right }) {
        Annotation words = text({ 0.05, 0.1 }, QStringLiteral("Short\nA much longer line"));
        words.textStyle = TextStyle {};
        words.textStyle->alignment = alignment;
        const double scale = 1.5;
        const QImage out = render(white, { words }, scale);
        const Rect box = AnnotationHitTester::bounds(words, 600 / scale, 120 / scale);
        const QRectF hit(box.minX() * 600, box.minY() * 120, box.width() * 600, box.height() * 120);
        int inked = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                if (out.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++inked;
                    ASSERT_TRUE(hit.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)))
                        << int(alignment) << " at " << x << "," << y;
                }
        EXPECT_GT(inked, 100);
    }
}

TEST(MarkPainter, TextNearTheRightEdgeStillWrapsAtFortyPoints)
{
    // 95 % across a 200-point picture leaves no room; the floor of 40 points decides the breaks.
    const QImage white = filled(200, 200, Qt::white);
    Annotation words = text({ 0.95, 0.1 }, QStringLiteral("one two three four five six"));
    const Rect box = AnnotationHitTester::bounds(words, 200, 200);
    EXPECT_LE(box.width() * 200, 40 + 6 + 1);
    const Size wrapped = AR::measureText(*words.text, TextStyle {}, 40);
    EXPECT_GT(wrapped.height, AR::measureText(QStringLiteral("one"), TextStyle {}, 40).height * 2);
}

TEST(MarkPainter, ImageMarksWithoutAPictureAreSkipped)
{
    const QImage white = filled(100, 100, Qt::white);
    Annotation layer = mark(AnnotationKind::image, { 0.1, 0.1, 0.5, 0.5 });
    EXPECT_EQ(render(white, { layer }), white);
    layer.imageID = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    EXPECT_EQ(render(white, { layer }), white);
}

TEST(MarkPainter, ImageLayersAreClippedShadowedFadedAndBordered)
{
    const QImage white = filled(200, 200, Qt::white);
    Annotation layer = mark(AnnotationKind::image, { 0.25, 0.25, 0.5, 0.5 }, AnnotationColor::blue); // 50…150
    layer.imageID = ImageLayerStore::shared().store(filled(40, 40, Qt::green));
    const QImage out = render(white, { layer });
    EXPECT_EQ(out.pixel(100, 100), qRgb(0, 255, 0));
    EXPECT_NE(out.pixel(50, 50), qRgb(0, 255, 0)); // the corner is cut by the radius
    EXPECT_LT(qRed(out.pixel(100, 156)), 250);                                             // the shadow below
    EXPECT_GT(qRed(out.pixel(100, 40)), qRed(out.pixel(100, 160)));                        // falls downwards

    layer.imageStyle = ImageLayerStyle {};
    layer.imageStyle->opacity = 0.5;
    layer.imageStyle->shadow = false;
    layer.imageStyle->border = true;
    const QImage faded = render(white, { layer });
    EXPECT_NEAR(qRed(faded.pixel(100, 100)), 128, 2);
    EXPECT_NEAR(qGreen(faded.pixel(100, 100)), 255, 1);
    EXPECT_EQ(faded.pixel(100, 180), qRgb(255, 255, 255));
    const QRgb border = faded.pixel(100, 51); // the border, 3 px wide just inside the edge, faded too
    EXPECT_LT(qRed(border), 200);
    EXPECT_NE(border, faded.pixel(100, 100));

    layer.imageStyle->opacity = 1;
    layer.rotation = 90; // turned a quarter: a square stays where it was
    EXPECT_EQ(render(white, { layer }).pixel(100, 100), qRgb(0, 255, 0));
}

TEST(MarkPainter, ImageMarksInADeviceFrameHaveNoRoundingAndNoBorder)
{
    const QImage white = filled(300, 300, Qt::white);
    Annotation layer = mark(AnnotationKind::image, { 0.1, 0.1, 0.8, 0.8 }, AnnotationColor::blue);
    layer.imageID = ImageLayerStore::shared().store(filled(60, 40, Qt::green));
    layer.imageStyle = ImageLayerStyle {};
    layer.imageStyle->shadow = false;
    layer.imageStyle->border = true;
    layer.imageStyle->device = DeviceFrame::Kind::tablet;
    const QImage framed = ImageLayerStore::shared().framedImage(
        *ImageLayerStore::shared().image(*layer.imageID), *layer.imageID, DeviceFrame::Kind::tablet, std::nullopt);
    const QImage out = render(white, { layer });
    // Exactly the framed picture drawn into the rectangle: nothing of the border's blue, no corner cut.
    QImage expected = white.copy();
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(30, 30, 240, 240), framed);
    }
    int different = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            different += std::abs(qBlue(out.pixel(x, y)) - qBlue(expected.pixel(x, y))) > 8 ? 1 : 0;
    EXPECT_LT(different, 30);
}

TEST(MarkPainter, StepNumbersAboveNineUseTheSmallerFont)
{
    // On a white badge the digits are dark, so their inked height can be read off directly.
    const QImage white = filled(200, 200, Qt::white);
    const auto inkHeight = [&](std::int64_t number) {
        Annotation step = mark(AnnotationKind::step, { 0.5, 0.5, 0, 0 }, AnnotationColor::white);
        step.number = number;
        const QImage out = render(white, { step }, 4);
        int top = 200, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (qGray(out.pixel(x, y)) < 100) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    const int nine = inkHeight(9);
    const int ten = inkHeight(10);
    EXPECT_GT(ten, 20);
    EXPECT_NEAR(double(nine) / ten, 15.0 / 13, 0.08);
}

// The hollow of an outline is where a partial redraw may leave the outline out: the stroke, its
// antialiased edge and a turned outline must paint nothing there, and it must hold most of a large
// outline's inside to be of use.
TEST(MarkPainter, OutlinesPaintNothingInTheirHollow)
{
    struct Case {
        const char* name;
        AnnotationKind kind;
        Rect frame;
        double rotation;
        StrokeWeight weight;
        double scale;
    };
    const std::vector<Case> cases {
        { "box", AnnotationKind::box, { 0.2, 0.25, 0.6, 0.5 }, 0, StrokeWeight::medium, 1 },
        { "thick box at 2x", AnnotationKind::box, { 0.2, 0.25, 0.6, 0.5 }, 0, StrokeWeight::large, 2 },
        { "turned box", AnnotationKind::box, { 0.3, 0.3, 0.4, 0.4 }, 8, StrokeWeight::large, 2 },
        { "circle", AnnotationKind::circle, { 0.2, 0.25, 0.6, 0.5 }, 0, StrokeWeight::small, 1 },
        { "thick circle at 2x", AnnotationKind::circle, { 0.15, 0.3, 0.7, 0.4 }, 0, StrokeWeight::large, 2 },
        { "circle given a rotation, which circles ignore", AnnotationKind::circle, { 0.25, 0.2, 0.5, 0.6 }, 33, StrokeWeight::medium, 1.5 },
    };
    const QImage clear = filled(400, 300, Qt::transparent);
    for (const Case& c : cases) {
        Annotation outline = mark(c.kind, c.frame);
        outline.rotation = c.rotation;
        outline.weight = c.weight;
        const QRect hollow = AR::markHollow(outline, clear.width(), clear.height(), c.scale);
        ASSERT_FALSE(hollow.isEmpty()) << c.name;
        const QRect frame(int(c.frame.minX() * 400), int(c.frame.minY() * 300), int(c.frame.width() * 400),
            int(c.frame.height() * 300));
        EXPECT_GT(hollow.width() * hollow.height(), frame.width() * frame.height() / 5) << c.name;
        const QImage out = render(clear, { outline }, c.scale);
        int painted = 0;
        for (int y = hollow.top(); y <= hollow.bottom(); ++y)
            for (int x = hollow.left(); x <= hollow.right(); ++x)
                painted += qAlpha(out.pixel(x, y)) != 0;
        EXPECT_EQ(painted, 0) << c.name;
        EXPECT_NE(out, clear) << c.name;
    }
    EXPECT_TRUE(AR::markHollow(mark(AnnotationKind::box, { 0.5, 0.5, 0.01, 0.01 }), 400, 300, 1).isEmpty());
    EXPECT_TRUE(AR::markHollow(mark(AnnotationKind::highlight, { 0.2, 0.2, 0.6, 0.6 }), 400, 300, 1).isEmpty());
}

// A partial redraw leaves a straight arrow out of areas its line passes far from: nothing of its
// stroke or head may lie further from the line than the spine's reach.
TEST(MarkPainter, StraightArrowsPaintOnlyNearTheirLine)
{
    struct Case {
        Point from, to;
        StrokeWeight weight;
        double scale;
    };
    const std::vector<Case> cases {
        { { 0.1, 0.8 }, { 0.9, 0.2 }, StrokeWeight::small, 1 },
        { { 0.2, 0.2 }, { 0.8, 0.3 }, StrokeWeight::large, 2 },
        { { 0.5, 0.1 }, { 0.5, 0.9 }, StrokeWeight::medium, 1.5 },
        { { 0.45, 0.5 }, { 0.5, 0.52 }, StrokeWeight::large, 2 }, // the head longer than half the shaft
    };
    const QImage clear = filled(400, 300, Qt::transparent);
    for (const Case& c : cases) {
        Annotation a = arrow(c.from, c.to);
        a.weight = c.weight;
        const std::optional<AR::MarkSpine> spine = AR::markSpine(a, 400, 300, c.scale);
        ASSERT_TRUE(spine);
        const QImage out = render(clear, { a }, c.scale);
        const double dx = spine->to.x - spine->from.x, dy = spine->to.y - spine->from.y;
        double furthest = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                if (qAlpha(out.pixel(x, y)) == 0)
                    continue;
                // The distance from the pixel's farthest corner to the segment.
                for (const Point p : { Point { x + 0.0, y + 0.0 }, Point { x + 1.0, y + 0.0 }, Point { x + 0.0, y + 1.0 }, Point { x + 1.0, y + 1.0 } }) {
                    const double t = std::clamp(((p.x - spine->from.x) * dx + (p.y - spine->from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    furthest = std::max(furthest, std::hypot(p.x - spine->from.x - t * dx, p.y - spine->from.y - t * dy));
                }
            }
        EXPECT_GT(furthest, 0);
        EXPECT_LE(furthest, spine->reach) << c.from.x << ", " << c.from.y;
    }
    Annotation curved = arrow({ 0.1, 0.1 }, { 0.9, 0.9 });
    curved.points->push_back({ 0.2, 0.8 });
    EXPECT_FALSE(AR::markSpine(curved, 400, 300, 1));
    EXPECT_FALSE(AR::markSpine(mark(AnnotationKind::box, { 0.1, 0.1, 0.5, 0.5 }), 400, 300, 1));
}
