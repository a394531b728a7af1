/*
 * Turns a shot of a browser window into a shot of just the phone page inside it. The caller gives
 * the page's frame, the pixels tell how large the page is really drawn, and both together give the
 * area to cut. The calls build on each other: the zoom from detectPageZoom goes into mobileArea,
 * and both results go into makeMobileCapture. Page frames are in points, pixels are points times
 * the shot's density, and elements hold fractions of the shot's rectangle, so the helpers convert
 * between the three.
 */
#include "mobile/ChromeMobileCapture.h"

#include "model/CaptureRects.h"

#include <QSet>
#include <cmath>
#include <cstdlib>

namespace pixoranda {

namespace {

constexpr int minimumMeasuredSide = 40;
constexpr int referenceGap = 3;
constexpr int sampleStep = 4;
constexpr int differingChannel = 7;
constexpr double fullSizeAbove = 0.98;
constexpr double minimumMobileSide = 20;
// Pixel positions beyond this are no picture's: the value came from a frame that is not real.
constexpr double largestPixelPosition = 1 << 30;

// Halves away from zero; none for a value that is not finite or no picture could reach.
std::optional<long long> pixelPosition(double value)
{
    const double rounded = std::round(value);
    // Tested before the cast, because converting a double that does not fit the integer type is
    // undefined.
    if (!std::isfinite(rounded) || std::fabs(rounded) > largestPixelPosition)
        return std::nullopt;
    return static_cast<long long>(rounded);
}

// A rectangle in the shot's pixels: its points times the pixel density, relative to the shot.
struct PixelRect {
    long long x, y, width, height;
};
// With the shot at x = 10, a frame at x = 110 and density 2, x becomes 200. Position and size are
// rounded separately, so x + width can be a pixel off the rounded right edge.
std::optional<PixelRect> pixelRect(const Rect& frame, const Rect& shotRect, double density)
{
    const auto x = pixelPosition((frame.minX() - shotRect.minX()) * density);
    const auto y = pixelPosition((frame.minY() - shotRect.minY()) * density);
    const auto width = pixelPosition(frame.width() * density);
    const auto height = pixelPosition(frame.height() * density);
    if (!x || !y || !width || !height)
        return std::nullopt;
    return PixelRect { *x, *y, *width, *height };
}

// The shot's pixels as premultiplied 0xAARRGGBB words, read in place when they are stored so.
QImage premultipliedPixels(const QImage& image)
{
    // Both formats store one 32-bit word per pixel, which is what row() relies on when it casts a
    // scan line.
    if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One colour channel is enough, and alpha is ignored: 100 against 106 counts as the same, 100
// against 107 as different.
bool differ(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) >= differingChannel || std::abs(qGreen(a) - qGreen(b)) >= differingChannel
        || std::abs(qBlue(a) - qBlue(b)) >= differingChannel;
}

const QRgb* row(const QImage& image, long long y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
}

// Where the drawn content ends towards the area's right edge: the first column, scanning from the
// edge inwards to the middle, in which one of every fourth row differs from the surround. Read row
// by row, which finds the same column: the rightmost differing pixel over the sampled rows.
double drawnWidthRatio(const QImage& image, long long left, long long top, long long width, long long height, QRgb surround)
{
    const long long middle = width / 2;
    // Starting at the middle sets a floor: with a width of 400 and no differing pixel the result
    // is 201 / 400, just over a half. Content ending at column 299 gives 300 / 400 = 0.75.
    long long edge = middle;
    for (long long offset = 0; offset < height; offset += sampleStep) {
        const QRgb* pixels = row(image, top + offset) + left;
        // The bound is the best column so far, so later rows only search to the right of it.
        for (long long column = width - 1; column > edge; --column)
            if (differ(pixels[column], surround)) {
                edge = column;
                break;
            }
    }
    return double(edge + 1) / double(width);
}

// The same towards the bottom edge: the first row, from the edge inwards to the middle, in which
// one of every fourth pixel differs from the surround.
double drawnHeightRatio(const QImage& image, long long left, long long top, long long width, long long height, QRgb surround)
{
    const long long middle = height / 2;
    // Rows are the scan direction here, so the first differing row is already the answer and the
    // search can stop.
    for (long long line = height - 1; line > middle; --line) {
        const QRgb* pixels = row(image, top + line) + left;
        for (long long offset = 0; offset < width; offset += sampleStep)
            if (differ(pixels[offset], surround))
                return double(line + 1) / double(height);
    }
    return double(middle + 1) / double(height);
}

// Maps a frame given as fractions of the old shot to fractions of the cut picture. None when its
// centre is not in the picture; a frame that only sticks out is clipped.
std::optional<Rect> rebased(const Rect& unitFrame, const Rect& shotRect, const Rect& area, const Rect& mobileRect, double zoom)
{
    Rect screen(shotRect.minX() + shotRect.width() * unitFrame.origin.x, shotRect.minY() + shotRect.height() * unitFrame.origin.y,
        shotRect.width() * unitFrame.size.width, shotRect.height() * unitFrame.size.height);
    if (zoom != 1) {
        // The area is already scaled, so dividing by the zoom gives its extent in the tree's
        // unscaled layout. An element centred outside it lies beside the page, and scaling would
        // wrongly pull it into the picture.
        const Rect drawnFrom(area.minX(), area.minY(), area.width() / zoom, area.height() / zoom);
        if (!drawnFrom.contains(screen.center()))
            return std::nullopt;
        // Scales about the area's top left corner: with the area at x = 100 and zoom 0.5, an
        // element at x = 300 and 40 wide moves to x = 200 and becomes 20 wide.
        screen = Rect(area.minX() + (screen.minX() - area.minX()) * zoom, area.minY() + (screen.minY() - area.minY()) * zoom,
            screen.width() * zoom, screen.height() * zoom);
    }
    if (!mobileRect.contains(screen.center()))
        return std::nullopt;
    return normalizedRect(screen.intersected(mobileRect), mobileRect);
}

}

// Measures how large the page is drawn compared with its frame. The answer is 1, full size,
// whenever it cannot be measured.
double ChromeMobileCapture::detectPageZoom(const Capture& shot, const Rect& pageFrame)
{
    const std::optional<PixelRect> page = pixelRect(pageFrame, shot.rect, shot.pixelDensity());
    if (!page || page->width < minimumMeasuredSide || page->height < minimumMeasuredSide || page->x < 0 || page->y < 0)
        return 1;
    const QImage image = premultipliedPixels(shot.image);
    if (image.isNull())
        return 1;
    const long long imageWidth = image.width(), imageHeight = image.height();
    const long long left = page->x, top = page->y;
    // A page starting beyond the image gives a negative size here, which the minimum below turns
    // away.
    const long long width = std::min(imageWidth - left, page->width);
    const long long height = std::min(imageHeight - top, page->height);
    if (width < minimumMeasuredSide || height < minimumMeasuredSide)
        return 1;

    // Each direction compares with the surround just beyond the area's edge, level with its middle.
    double horizontal = 1;
    // Without room for the reference pixel this direction stays at 1, and since the larger ratio
    // wins below, the whole result is then 1.
    if (left + width + referenceGap < imageWidth) {
        const QRgb surround = row(image, top + height / 2)[left + width + referenceGap];
        horizontal = drawnWidthRatio(image, left, top, width, height, surround);
    }
    double vertical = 1;
    if (top + height + referenceGap < imageHeight) {
        const QRgb surround = row(image, top + height + referenceGap)[left + width / 2];
        vertical = drawnHeightRatio(image, left, top, width, height, surround);
    }
    // A page with an empty end looks shorter than it is in that direction, so the larger extent
    // counts: 0.75 and 0.6 give 0.75.
    const double zoom = std::max(horizontal, vertical);
    return zoom > fullSizeAbove ? 1 : zoom;
}

// The top left corner stays put and only the size shrinks: 390×844 at 0.5 becomes 195×422, then
// clipped to the window.
Rect ChromeMobileCapture::mobileArea(const Rect& pageFrame, double zoom, const Rect& windowBounds)
{
    return Rect(pageFrame.minX(), pageFrame.minY(), pageFrame.width() * zoom, pageFrame.height() * zoom).intersected(windowBounds);
}

std::optional<Capture> ChromeMobileCapture::makeMobileCapture(const Capture& shot, const std::optional<QString>& windowTitle,
                                                              const Rect& mobileArea, double zoom)
{
    // The comparisons are negated so that a NaN side is refused as well.
    if (mobileArea.isNull() || !(mobileArea.width() >= minimumMobileSide) || !(mobileArea.height() >= minimumMobileSide))
        return std::nullopt;
    if (!std::isfinite(zoom) || !(zoom > 0))
        return std::nullopt;
    const double density = shot.pixelDensity();
    const std::optional<PixelRect> wanted = pixelRect(mobileArea, shot.rect, density);
    if (!wanted)
        return std::nullopt;
    const Rect crop = Rect(double(wanted->x), double(wanted->y), double(wanted->width), double(wanted->height))
                          .intersected(Rect(0, 0, shot.image.width(), shot.image.height()));
    if (crop.isNull())
        return std::nullopt;
    const QRect pixels(int(crop.minX()), int(crop.minY()), int(crop.width()), int(crop.height()));
    QImage image = shot.image.copy(pixels);
    // QImage::copy takes a null rectangle to mean the whole image, so an empty cut must be caught
    // here.
    if (image.isNull() || pixels.isEmpty())
        return std::nullopt;
    // Worked back from the whole pixels really cut, so that picture and rectangle agree: at
    // density 2, pixel 151 lies 75.5 points from the shot's left edge.
    const Rect mobileRect(shot.rect.minX() + crop.minX() / density, shot.rect.minY() + crop.minY() / density,
        crop.width() / density, crop.height() / density);

    Capture mobile;
    mobile.image = std::move(image);
    mobile.rect = mobileRect;
    mobile.kind = Capture::Kind::area;
    mobile.appName = shot.appName;
    const auto nonEmpty = [](const std::optional<QString>& title) { return title && !title->isEmpty(); };
    const QString title = nonEmpty(windowTitle) ? *windowTitle : nonEmpty(shot.windowTitle) ? *shot.windowTitle : QStringLiteral("Chrome");
    mobile.windowTitle = title + QStringLiteral(" — Mobile");
    mobile.date = shot.date;
    mobile.windowRelation = WindowRelation::none();

    QSet<int> kept;
    for (const UIElementSnapshot& element : shot.elements) {
        const std::optional<Rect> frame = rebased(element.frame, shot.rect, mobileArea, mobileRect, zoom);
        if (!frame)
            continue;
        UIElementSnapshot moved = element;
        moved.frame = *frame;
        kept.insert(moved.id);
        mobile.elements.push_back(std::move(moved));
    }
    // A second pass, once all kept IDs are known, so the order of parents and children does not
    // matter. An element whose parent was cut away becomes a root.
    for (UIElementSnapshot& element : mobile.elements)
        if (element.parent && !kept.contains(*element.parent))
            element.parent.reset();
    // Regions take the same mapping as the elements, zoom included, so they stay on the content
    // they mark.
    for (const SensitiveRegion& region : shot.sensitive)
        if (const std::optional<Rect> frame = rebased(region.frame, shot.rect, mobileArea, mobileRect, zoom))
            mobile.sensitive.push_back({ region.kind, *frame });
    return mobile;
}

}
