/*
 * Builds an SVG from one rendered PNG with vector marks laid over it. The marks are first sorted
 * into those drawn into the picture and those written as elements; the picture is rendered with
 * the first group only, and the second is placed by a group transform that repeats the layout the
 * renderer uses. Coordinates in the document are full-resolution pixels, whatever size the PNG is
 * embedded at. The text is put together in document order, with the clip paths defined ahead of
 * the groups that refer to them.
 */
#include "export/SvgWriter.h"

#include "model/CanvasLayout.h"
#include "render/AnnotationRenderer.h"
#include "render/ImageHelpers.h"
#include "render/OutputRecipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pixoranda {

namespace {

bool isRasterKind(const Annotation& mark)
{
    return svgRasterKinds().contains(mark.kind);
}

bool hasKind(const std::vector<Annotation>& marks, std::initializer_list<AnnotationKind> kinds)
{
    return std::ranges::any_of(marks, [&](const Annotation& mark) { return std::ranges::count(kinds, mark.kind) > 0; });
}

// Which marks go into the embedded picture and which are written as elements. Once a frame or the
// tilt is drawn, the shot is no longer a flat rectangle the group transform could map marks onto,
// so every shot mark is rasterised. A lens copies the pixels under it, spotlight dimming included,
// so with a lens present the dimming must be in the picture too.
struct MarkSplit {
    std::vector<Annotation> rasterShot;
    std::vector<Annotation> vectorShot;
    std::vector<Annotation> rasterCanvas;
    std::vector<Annotation> vectorCanvas;
    bool everythingRasterised = false;
};

MarkSplit splitMarks(const OutputRecipe& recipe)
{
    MarkSplit split;
    // The tilt counts only with a backdrop; the window chrome and the device frame count without
    // one.
    split.everythingRasterised = (recipe.style.backgroundOn && recipe.mockup.on) || recipe.chrome || recipe.device;
    const bool lens = hasKind(recipe.annotations, { AnnotationKind::popOut, AnnotationKind::magnifier });
    for (const Annotation& mark : recipe.annotations) {
        const bool dimming = lens && mark.kind == AnnotationKind::spotlight;
        if (split.everythingRasterised || isRasterKind(mark) || dimming)
            split.rasterShot.push_back(mark);
        // Tests only for dimming, so a mark of a raster kind is in vectorShot as well as
        // rasterShot. The canvas marks below go to exactly one list.
        if (!split.everythingRasterised && !dimming)
            split.vectorShot.push_back(mark);
    }
    // Without a backdrop both canvas lists stay empty, so those marks are left out of the
    // document.
    if (recipe.style.backgroundOn)
        for (const Annotation& mark : recipe.canvasMarks)
            (isRasterKind(mark) ? split.rasterCanvas : split.vectorCanvas).push_back(mark);
    return split;
}

// The shortest text that reads back as the value, with at least one fraction digit.
QString fullPrecision(double value)
{
    // Fixed notation avoids exponents but can run to more than 300 characters for extreme doubles,
    // hence the large buffer. 2 gives "2.0" and 0.125 stays "0.125".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc {})
        return QStringLiteral("1.0");
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// With no radius the rx attribute is left out and the corners are square; with rx alone, SVG uses
// the same value for ry.
QString clipPath(const QString& id, const Rect& rect, std::optional<double> radius)
{
    QString out = QStringLiteral("<clipPath id=\"") + id + QStringLiteral("\"><rect x=\"") + svgNumber(rect.minX())
        + QStringLiteral("\" y=\"") + svgNumber(rect.minY()) + QStringLiteral("\" width=\"") + svgNumber(rect.width())
        + QStringLiteral("\" height=\"") + svgNumber(rect.height()) + u'"';
    if (radius)
        out += QStringLiteral(" rx=\"") + svgNumber(*radius) + u'"';
    return out + QStringLiteral("/></clipPath>\n");
}

// The crop in shot pixels, cut to the shot's bounds; the whole shot when there is none.
Rect cropPixels(const OutputRecipe& recipe, const QImage& shot)
{
    const Rect whole(0, 0, shot.width(), shot.height());
    if (!recipe.crop)
        return whole;
    return AnnotationRenderer::pixelRect(*recipe.crop, whole).intersected(whole);
}

}

std::optional<QByteArray> writeSVG(const QImage& shot, const OutputRecipe& recipe, const ExportOptions& options,
    double scale)
{
    const double s = scale;
    const MarkSplit split = splitMarks(recipe);

    OutputRecipe rasterRecipe = recipe;
    rasterRecipe.annotations = split.rasterShot;
    rasterRecipe.canvasMarks = split.rasterCanvas;
    QImage picture = AnnotationRenderer::render(shot, rasterRecipe, s);
    if (rasterRecipe.style.backgroundOn && !split.rasterCanvas.empty())
        picture = AnnotationRenderer::overlayCanvasMarks(picture, split.rasterCanvas, s);
    // Taken before the picture may be shrunk below, because the viewBox and marks use these
    // pixels. At scale 2 without retina, a picture 2000 wide is embedded at 1000 and shown at
    // width 1000, in a viewBox still 2000 wide.
    const double W = picture.width();
    const double H = picture.height();

    double pngScale = s;
    if (!options.retina) {
        // If resampling fails the full-size picture is embedded instead; the image element
        // stretches either one to W by H.
        if (s > 1)
            picture = resampleImage(picture, 1 / s).value_or(picture);
        pngScale = 1;
    }
    const std::optional<QByteArray> png = AnnotationRenderer::pngData(picture, pngScale);
    if (!png)
        return std::nullopt;

    const Rect crop = cropPixels(recipe, shot);
    // The layout works in points, so the crop is divided by the scale here and the results are
    // multiplied by it again below.
    const CanvasLayout layout = canvasLayout(recipe.style, recipe.screen, Size { crop.width() / s, crop.height() / s });

    const double divisor = options.retina ? 1 : s;
    const Size offset = recipe.style.backgroundOn ? recipe.offset * s : Size {};
    // Capped at half of each side, so a small picture never gets a radius larger than it can hold.
    const double canvasRadius = recipe.transparentCorners ? std::min({ H / 2, W / 2, 14 * layout.uiScale * s }) : 0;
    // The window's own corners win over the 10 points a backdrop gives; with neither, the shot is
    // square.
    const double shotRadius = recipe.windowCorners ? recipe.windowRadius * s : recipe.style.backgroundOn ? 10 * s : 0;

    QString out;
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + svgNumber(W / divisor)
        + QStringLiteral("\" height=\"") + svgNumber(H / divisor) + QStringLiteral("\" viewBox=\"0 0 ") + svgNumber(W)
        + u' ' + svgNumber(H) + QStringLiteral("\">\n");
    out += QStringLiteral("<image x=\"0\" y=\"0\" width=\"") + svgNumber(W) + QStringLiteral("\" height=\"")
        + svgNumber(H) + QStringLiteral("\" href=\"data:image/png;base64,");
    // The picture is most of the document: its Base64 goes straight into the bytes, never through
    // a wide string.
    QByteArray document = out.toUtf8();
    document += png->toBase64();
    out = QStringLiteral("\"/>\n");
    out += clipPath(QStringLiteral("shot"), crop, shotRadius);
    out += clipPath(QStringLiteral("frame"), Rect(0, 0, W, H), std::nullopt);
    out += clipPath(QStringLiteral("canvas"), Rect(0, 0, W, H), canvasRadius);

    if (!split.everythingRasterised) {
        // The transform applies from right to left: the crop's corner goes to the origin, then the
        // shot is scaled, then moved into place. With a crop at (100, 50), a scale of 0.5 and ox,
        // oy of 40, 30, a mark at (300, 250) lands at (140, 130). The scale is written in full,
        // since rounding 0.8333 to hundredths would shift a mark 3000 pixels out by 10.
        const double ox = std::round(layout.shot.minX() * s) + offset.width;
        const double oy = std::round(layout.shot.minY() * s) + offset.height;
        // The frame clip sits outside the transform and is in canvas pixels; the shot clip sits
        // inside it and is in shot pixels, like the crop it was made from.
        out += QStringLiteral("<g clip-path=\"url(#frame)\"><g transform=\"translate(") + svgNumber(ox) + u' '
            + svgNumber(oy) + QStringLiteral(") scale(") + fullPrecision(layout.shotScale)
            + QStringLiteral(") translate(") + svgNumber(-crop.minX()) + u' ' + svgNumber(-crop.minY())
            + QStringLiteral(")\"><g clip-path=\"url(#shot)\">\n");
        out += svgElements(split.vectorShot, shot.width(), shot.height(), s);
        out += QStringLiteral("</g></g></g>\n");
    }
    // Canvas marks are already in the picture's pixels and need no transform. They come last so
    // that they cover the shot's marks, and are written even when those were all rasterised.
    if (!split.vectorCanvas.empty()) {
        out += QStringLiteral("<g clip-path=\"url(#canvas)\">\n");
        out += svgElements(split.vectorCanvas, W, H, s);
        out += QStringLiteral("</g>\n");
    }
    out += QStringLiteral("</svg>\n");
    document += out.toUtf8();
    return document;
}

}
