/*
 * Checks whole SVG documents: the embedded picture, the three clip paths, and the groups that
 * place vector marks over the shot and over the canvas. Helpers build a shot and a recipe, write
 * the document, and then either blank out or decode its picture. Some tests compare text,
 * including which marks stay vectors and which move into the picture. One draws the document with
 * rsvg-convert and measures how far its pixels are from the painter's own rendering.
 */
#include "export/ExportEncoder.h"
#include "export/SvgWriter.h"
#include "model/CanvasLayout.h"
#include "render/AnnotationRenderer.h"
#include "render/OutputRecipe.h"
#include "support/ExportTestFiles.h"

#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

QImage shotImage(int width, int height)
{
    // A new QImage starts with undefined pixels. The gradient covers the whole picture, so no
    // leftover memory reaches a comparison.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 110, 230));
    gradient.setColorAt(1, QColor(240, 200, 60));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(250, 250, 250));
    return image;
}

Annotation mark(AnnotationKind kind, Rect frame, const char* hex = "#E02020")
{
    Annotation a = Annotation::make(kind, frame, AnnotationColor::red);
    a.colorHex = QString::fromLatin1(hex);
    return a;
}

ExportOptions svgOptions(bool retina)
{
    ExportOptions options;
    options.format = ExportFormat::svg;
    options.retina = retina;
    return options;
}

QString document(const QImage& shot, const OutputRecipe& recipe, bool retina, double scale)
{
    const std::optional<QByteArray> data = writeSVG(shot, recipe, svgOptions(retina), scale);
    // Records the failure without ending the test; the caller then works on an empty string.
    EXPECT_TRUE(data.has_value());
    return data ? QString::fromUtf8(*data) : QString();
}

// The document with its embedded picture replaced by "PNG".
QString withoutPicture(QString svg)
{
    // The bytes of a PNG depend on the encoder, so a fixed expected text cannot hold them. The
    // pattern takes the closing quote along, and the replacement puts it back.
    static const QRegularExpression payload(QStringLiteral("base64,[A-Za-z0-9+/=]+\""));
    return svg.replace(payload, QStringLiteral("base64,PNG\""));
}

QImage embeddedPicture(const QString& svg)
{
    static const QRegularExpression payload(QStringLiteral("base64,([A-Za-z0-9+/=]+)\""));
    // Without a match the capture is empty and the picture is null, so a check of its size fails.
    const QByteArray png = QByteArray::fromBase64(payload.match(svg).captured(1).toLatin1());
    return QImage::fromData(png, "PNG");
}

// Mean absolute difference per channel, 0...255, of two pictures of one size, over white.
double meanDifference(const QImage& a, const QImage& b)
{
    // Flattening both pictures onto white makes a difference in transparency count as a difference
    // in colour, and leaves the colour of fully transparent pixels out of it.
    const auto overWhite = [](const QImage& image) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        return flat;
    };
    const QImage x = overWhite(a);
    const QImage y = overWhite(b);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Rows and columns run over the size of the first picture, so the second must be at least
        // as large. The caller checks the sizes before it compares.
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

OutputRecipe framedRecipe()
{
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.style.backgroundOn = true;
    recipe.style.kind = FrameStyle::Kind::color;
    // The crop cuts a shot of 200 by 100 pixels to 160 by 60, starting at (20, 20).
    recipe.crop = Rect(0.1, 0.2, 0.8, 0.6);
    recipe.offset = Size { 4, -3 };
    recipe.screen = Size { 300, 200 };
    return recipe;
}

}

// The whole document of a small recipe: the element and attribute order, the clip paths and the
// shot group of a shot without a background.
TEST(WriteSvg, SmallRecipeInItsFixedForm)
{
    OutputRecipe recipe = OutputRecipe::plain();
    // On 40 by 30 pixels the frame is 10, 15, 20 by 7.5, with the height taken as 8. The outline
    // lies 4 / 2 + 3 = 5 pixels outside it, which gives the rectangle 5, 10, 30 by 18 below.
    Annotation box = mark(AnnotationKind::box, { 0.25, 0.5, 0.5, 0.25 });
    recipe.annotations = { box };
    const QString svg = withoutPicture(document(shotImage(40, 30), recipe, true, 1));
    EXPECT_EQ(svg.toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 40 30\">\n"
        "<image x=\"0\" y=\"0\" width=\"40\" height=\"30\" href=\"data:image/png;base64,PNG\"/>\n"
        "<clipPath id=\"shot\"><rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" rx=\"0\"/></clipPath>\n"
        "<clipPath id=\"frame\"><rect x=\"0\" y=\"0\" width=\"40\" height=\"30\"/></clipPath>\n"
        "<clipPath id=\"canvas\"><rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" rx=\"14\"/></clipPath>\n"
        "<g clip-path=\"url(#frame)\"><g transform=\"translate(0 0) scale(1.0) translate(0 0)\">"
        "<g clip-path=\"url(#shot)\">\n"
        "<rect x=\"5\" y=\"10\" width=\"30\" height=\"18\" rx=\"6\" fill=\"none\" stroke=\"#e02020\" stroke-width=\"4\""
        " stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        "</g></g></g>\n"
        "</svg>\n");
}

// With a background: the crop, the offset, the canvas layout's placement and scale, the corner radii
// and the canvas marks in a group of their own.
TEST(WriteSvg, BackgroundPlacesTheShotGroupAndAddsTheCanvasGroup)
{
    const QImage shot = shotImage(200, 100);
    OutputRecipe recipe = framedRecipe();
    recipe.annotations = { mark(AnnotationKind::highlight, { 0.2, 0.3, 0.2, 0.1 }) };
    recipe.canvasMarks = { mark(AnnotationKind::circle, { 0.1, 0.1, 0.2, 0.2 }),
        mark(AnnotationKind::redact, { 0.5, 0.5, 0.1, 0.1 }) };
    const double s = 2;
    const QString svg = document(shot, recipe, false, s);

    // Sizes come from the painter's rendering of the same recipe, so the document has to match the
    // painted canvas to the pixel.
    const QImage rendered = AnnotationRenderer::render(shot, recipe, s);
    const QString W = svgNumber(rendered.width());
    const QString H = svgNumber(rendered.height());
    EXPECT_TRUE(svg.contains(QStringLiteral("viewBox=\"0 0 ") + W + u' ' + H + u'"')) << svg.toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral("<clipPath id=\"shot\"><rect x=\"20\" y=\"20\" width=\"160\" height=\"60\" rx=\"20\"/>")));
    // The layout works in points: the cropped shot of 160 by 60 pixels is 80 by 30 at scale 2.
    const CanvasLayout layout = canvasLayout(recipe.style, recipe.screen, Size { 80, 30 });
    // The corner radius is capped at half of the shorter side, so the corners cannot overlap on a
    // small canvas.
    const double radius = std::min({ rendered.height() / 2.0, rendered.width() / 2.0, 14 * layout.uiScale * s });
    EXPECT_TRUE(svg.contains(QStringLiteral("<rect x=\"0\" y=\"0\" width=\"") + W + QStringLiteral("\" height=\"") + H + QStringLiteral("\" rx=\"")
        + svgNumber(radius) + QStringLiteral("\"/></clipPath>")));
    char sigma[64];
    std::snprintf(sigma, sizeof sigma, "%.17g", layout.shotScale);
    // The layout's position is rounded to whole pixels first and the recipe's offset is added
    // after that: 4 and -3 points are 8 and -6 pixels at scale 2.
    const QString transform = QStringLiteral("translate(") + svgNumber(std::round(layout.shot.minX() * s) + 8) + u' '
        + svgNumber(std::round(layout.shot.minY() * s) - 6) + QStringLiteral(") scale(");
    EXPECT_TRUE(svg.contains(transform)) << svg.toStdString();
    // Marks are written in the coordinates of the uncropped shot. Moving them back by the crop's
    // corner puts that corner at the group's origin before scaling.
    EXPECT_TRUE(svg.contains(QStringLiteral(") translate(-20 -20)\"><g clip-path=\"url(#shot)\">\n<rect ")));
    // The expected group holds the circle alone, so the redaction among the canvas marks must
    // leave no element behind.
    EXPECT_TRUE(svg.contains(QStringLiteral("<g clip-path=\"url(#canvas)\">\n") + svgElements({ recipe.canvasMarks[0] }, rendered.width(),
        rendered.height(), s) + QStringLiteral("</g>\n</svg>\n")));
    EXPECT_EQ(svg.count(QStringLiteral("<rect ")), 4); // three clip rectangles and the highlight; no redaction
}

TEST(WriteSvg, RetinaOffHalvesTheDocumentAndThePicture)
{
    const QImage shot = shotImage(64, 48);
    for (const bool retina : { false, true }) {
        const QString svg = document(shot, OutputRecipe::plain(), retina, 2);
        const QString size = retina ? QStringLiteral("width=\"64\" height=\"48\"") : QStringLiteral("width=\"32\" height=\"24\"");
        EXPECT_TRUE(svg.contains(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + size + QStringLiteral(" viewBox=\"0 0 64 48\">"))) << retina;
        // The viewBox stays at 64 by 48, and so does the image element. With retina off the
        // embedded picture has half as many pixels each way and is stretched, so the marks need no
        // other coordinates.
        EXPECT_TRUE(svg.contains(QStringLiteral("<image x=\"0\" y=\"0\" width=\"64\" height=\"48\" href=")));
        EXPECT_EQ(embeddedPicture(svg).size(), retina ? QSize(64, 48) : QSize(32, 24));
    }
}

TEST(WriteSvg, FramesAndTheTiltRasteriseEveryShotMark)
{
    const QImage shot = shotImage(120, 80);
    OutputRecipe chrome = OutputRecipe::plain();
    chrome.chrome = WindowChrome {};
    OutputRecipe device = OutputRecipe::plain();
    device.device = DeviceFrame {};
    OutputRecipe tilted = framedRecipe();
    tilted.mockup.on = true;
    // A window frame, a device frame and a tilt each move the shot marks into the picture. The
    // loop copies each recipe so that it can add marks.
    for (OutputRecipe recipe : { chrome, device, tilted }) {
        recipe.annotations = { mark(AnnotationKind::box, { 0.2, 0.2, 0.3, 0.3 }) };
        recipe.canvasMarks = { mark(AnnotationKind::box, { 0.1, 0.1, 0.2, 0.2 }) };
        const QString svg = document(shot, recipe, true, 1);
        EXPECT_EQ(svg.count(QStringLiteral("<clipPath ")), 3);
        // This text would open the shot group. It has to be missing, or the box would be drawn
        // twice, in the picture and above it.
        EXPECT_FALSE(svg.contains(QStringLiteral("url(#frame)\"><g")));
        // Canvas marks stay vectors even under the tilt, but they need a background, and only the
        // tilted recipe turns one on.
        EXPECT_EQ(svg.contains(QStringLiteral("<g clip-path=\"url(#canvas)\">\n<rect ")), recipe.style.backgroundOn);
    }
}

TEST(WriteSvg, ALensTakesTheSpotlightIntoThePicture)
{
    const QImage shot = shotImage(120, 80);
    OutputRecipe recipe = OutputRecipe::plain();
    const Annotation spotlight = mark(AnnotationKind::spotlight, { 0.1, 0.1, 0.3, 0.3 });
    Annotation lens = mark(AnnotationKind::magnifier, { 0.6, 0.5, 0.3, 0.3 });
    recipe.annotations = { spotlight, mark(AnnotationKind::redact, { 0.5, 0.1, 0.2, 0.2 }) };
    // A redaction alone leaves the spotlight a vector; only the lens added below moves it into the
    // picture.
    EXPECT_TRUE(document(shot, recipe, true, 1).contains(QStringLiteral("fill-rule=\"evenodd\"")));
    recipe.annotations.push_back(lens);
    const QString svg = document(shot, recipe, true, 1);
    EXPECT_FALSE(svg.contains(QStringLiteral("<path")));
    // The shot group is still written when no vector mark is left for it.
    EXPECT_TRUE(svg.contains(QStringLiteral("<g clip-path=\"url(#shot)\">\n</g></g></g>\n")));
}

// What the document shows, drawn by an independent renderer, is close to the PNG of the same
// recipe; and the document parses even with control characters in a text mark.
TEST(WriteSvg, ParsesAndRendersLikeThePng)
{
    const QImage shot = shotImage(300, 200);
    OutputRecipe recipe = framedRecipe();
    Annotation arrow = mark(AnnotationKind::arrow, { 0.1, 0.1, 0.5, 0.5 }, "#2060FF");
    arrow.points = std::vector<Point> { { 0.15, 0.3 }, { 0.6, 0.6 } };
    Annotation step = mark(AnnotationKind::step, { 0.7, 0.4, 0, 0 });
    step.number = 4;
    Annotation text = mark(AnnotationKind::text, { 0.2, 0.7, 0, 0 });
    // Mixes characters XML forbids with markup, so one text tests both dropping and escaping. The
    // string has no embedded zero, so fromUtf16 can find its end by itself.
    text.text = QString::fromUtf16(u"Note \u0001\u001F<&>\uFFFE");
    recipe.annotations = { mark(AnnotationKind::box, { 0.2, 0.25, 0.4, 0.3 }), arrow,
        mark(AnnotationKind::highlight, { 0.5, 0.6, 0.3, 0.1 }, "#FFE000"), step, text };
    recipe.canvasMarks = { mark(AnnotationKind::circle, { 0.05, 0.05, 0.15, 0.15 }) };
    const double s = 2;
    // A failed write becomes an empty file, which xmllint then rejects.
    const QByteArray svg = writeSVG(shot, recipe, svgOptions(true), s).value_or(QByteArray());
    const QString path = test::writeFile(QStringLiteral("recipe.svg"), svg);

    const test::ToolRun xmllint = test::run(QStringLiteral("xmllint"), { QStringLiteral("--noout"), path });
    EXPECT_EQ(xmllint.exitCode, 0) << xmllint.output.toStdString();

    const QString png = path + QStringLiteral(".png");
    // No size is passed, so the drawing takes the document's own width and height. With retina on
    // these equal the pixels of the rendering, and the two can be compared one to one.
    const test::ToolRun rsvg = test::run(QStringLiteral("rsvg-convert"), { QStringLiteral("-o"), png, path });
    ASSERT_EQ(rsvg.exitCode, 0) << rsvg.output.toStdString();
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage expected = AnnotationRenderer::render(shot, recipe, s);
    // The expected picture takes two steps, because the canvas marks are laid over the rendered
    // shot separately.
    expected = AnnotationRenderer::overlayCanvasMarks(expected, recipe.canvasMarks, s);
    ASSERT_EQ(drawn.size(), expected.size());
    // Two renderers smooth edges and draw letters differently, so equality is out of reach. A mean
    // below 1 of 255 levels leaves room for that.
    EXPECT_LT(meanDifference(drawn, expected), 1.0);

    // Without the marks the difference is far larger: the comparison sees the marks.
    OutputRecipe bare = recipe;
    bare.annotations.clear();
    bare.canvasMarks.clear();
    EXPECT_GT(meanDifference(drawn, AnnotationRenderer::render(shot, bare, s)), 2 * meanDifference(drawn, expected));
}

TEST(EncodeExport, SvgComesFromTheSvgWriter)
{
    const QImage shot = shotImage(50, 40);
    OutputRecipe recipe = OutputRecipe::plain();
    recipe.annotations = { mark(AnnotationKind::box, { 0.2, 0.2, 0.4, 0.4 }) };
    // Both calls return an optional, so this compares the bytes and also whether there are any.
    EXPECT_EQ(encodeExport(shot, recipe, svgOptions(false), 2), writeSVG(shot, recipe, svgOptions(false), 2));

    ExportOptions png = svgOptions(false);
    png.format = ExportFormat::png;
    png.keepTransparency = true;
    const std::optional<QByteArray> encoded = encodeExport(shot, recipe, png, 2);
    ASSERT_TRUE(encoded.has_value());
    // Retina is still off from svgOptions, so 50 by 40 pixels at scale 2 become 25 by 20.
    EXPECT_EQ(QImage::fromData(*encoded, "PNG").size(), QSize(25, 20));
}
