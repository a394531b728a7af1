#include "render/ShotShadow.h"

#include "render/PremultipliedPixels.h"
#include "render/RoundedRect.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace pixoranda {

namespace {

// The reduction: a mask blurred by about 4 of its own pixels is enough for a smooth enlargement.
// A caller may ask for more, down to a blur of 2 reduced pixels, which still enlarges without
// visible steps.
int reductionFor(double sigma, int least = 1)
{
    const int smooth = sigma >= 8 ? std::clamp(int(sigma / 4), 1, 16) : 1;
    return std::max(smooth, std::clamp(int(sigma / 2), 1, least));
}

struct Frame {
    QImage mask;
    QPointF origin;
    int factor;
};

// Where the mask of a shadow over `area` (canvas pixels) lies: `area` grown by the blur's reach,
// at the reduction; none when the shadow has no blur or colour.
struct Extent {
    QPointF origin;
    int factor = 1;
    QSize size;
};

std::optional<Extent> extentOf(const QRectF& area, const Shadow& shadow, int leastReduction = 1)
{
    const double sigma = shadow.blur / 2;
    if (!(sigma > 0) || !std::isfinite(sigma) || shadow.color.alpha() == 0 || area.isEmpty())
        return std::nullopt;
    const int factor = reductionFor(sigma, leastReduction);
    const double margin = std::ceil(3 * sigma) + 1;
    const QPointF origin(std::floor(area.left() - margin), std::floor(area.top() - margin));
    const int width = int(std::ceil((area.right() + margin - origin.x()) / factor)) + 1;
    const int height = int(std::ceil((area.bottom() + margin - origin.y()) / factor)) + 1;
    return Extent { origin, factor, QSize(width, height) };
}

std::optional<Frame> emptyFrame(const Extent& extent)
{
    QImage mask(extent.size, QImage::Format_Alpha8);
    if (mask.isNull())
        return std::nullopt;
    mask.fill(0);
    return Frame { std::move(mask), extent.origin, extent.factor };
}

// An empty mask covering `area` (canvas pixels) grown by the blur's reach, at the reduction.
std::optional<Frame> emptyMask(const QRectF& area, const Shadow& shadow, int leastReduction = 1)
{
    const std::optional<Extent> extent = extentOf(area, shadow, leastReduction);
    return extent ? emptyFrame(*extent) : std::nullopt;
}

// The blur the mask itself gets: averaging into the reduced mask and enlarging it bilinearly
// already blur by 1/12 and 1/6 of a reduced pixel squared.
double maskSigma(const Shadow& shadow, int factor)
{
    const double reduced = shadow.blur / 2 / factor;
    return factor == 1 ? reduced : std::sqrt(std::max(0.25, reduced * reduced - 0.25));
}

ShadowMask blurred(Frame frame, const Shadow& shadow)
{
    blurAlphaMask(frame.mask, maskSigma(shadow, frame.factor));
    return { std::move(frame.mask), frame.origin + QPointF(shadow.offset.x, shadow.offset.y), frame.factor };
}

void fillOutline(Frame& frame, const QPainterPath& outline)
{
    QPainter painter(&frame.mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(1.0 / frame.factor, 1.0 / frame.factor);
    painter.translate(-frame.origin);
    painter.fillPath(outline, Qt::black);
}

// How many mask pixels a rounded rectangle spanning [low, high] along an axis (mask pixels, corners
// of `corner`) can lose from its straight middle while the blur still sees a stretch of it alike
// on both sides of one mask pixel: a multiple of the blur's step.
int spareLength(double low, double high, double corner, const BlurReach& blur)
{
    const double straight = std::floor(high - corner) - std::ceil(low + corner); // whole pixels between the corners
    const double spare = straight - (2.0 * blur.reach + 4);
    if (!(spare >= blur.step))
        return 0;
    return int(std::min(spare, 1e9) / blur.step) * blur.step;
}

// Where the small mask's pixels go in the widened one along an axis: up to `kept` as they are, the
// pixel at `kept` repeated `extra` times more, the rest moved on by `extra`.
int sourceIndex(int index, int kept, int extra)
{
    return index <= kept ? index : std::max(kept, index - extra);
}

}

ShadowMask shadowMask(const QPainterPath& outline, const Shadow& shadow, int leastReduction)
{
    std::optional<Frame> frame = emptyMask(outline.boundingRect(), shadow, leastReduction);
    if (!frame)
        return {};
    fillOutline(*frame, outline);
    return blurred(std::move(*frame), shadow);
}

ShadowMask roundedRectShadowMask(const QRectF& rect, double radius, const Shadow& shadow)
{
    const std::optional<Extent> full = extentOf(rect, shadow);
    if (!full)
        return {};
    // Along each axis the pixels wholly between the corners are covered alike, and away from the
    // corners by more than the blur's reach they blur alike: a copy of the rectangle shorter there
    // casts the same shadow, less that stretch.
    const int f = full->factor;
    const double r = roundedRectRadius(rect, radius);
    const double corner = r / f;
    const double sigma = maskSigma(shadow, f);
    const BlurReach reach = blurReach(sigma, full->size);
    const double left = (rect.left() - full->origin.x()) / f, right = (rect.right() - full->origin.x()) / f;
    const double top = (rect.top() - full->origin.y()) / f, bottom = (rect.bottom() - full->origin.y()) / f;
    const int extraX = spareLength(left, right, corner, reach);
    const int extraY = spareLength(top, bottom, corner, reach);
    const QPainterPath outline = roundedRectPath(rect, r);
    if (extraX == 0 && extraY == 0)
        return shadowMask(outline, shadow);

    const Extent smallExtent { full->origin, f, full->size - QSize(extraX, extraY) };
    if (!(blurReach(sigma, smallExtent.size).step == reach.step))
        return shadowMask(outline, shadow);
    std::optional<Frame> small = emptyFrame(smallExtent);
    QImage widened(full->size, QImage::Format_Alpha8);
    if (!small || widened.isNull())
        return {};
    fillOutline(*small, roundedRectPath(rect.adjusted(0, 0, -double(extraX) * f, -double(extraY) * f), r));
    ShadowMask mask = blurred(std::move(*small), shadow);

    // The first pixel far enough from the corners on both sides.
    const int keptX = int(std::ceil(left + corner)) + reach.reach + 1;
    const int keptY = int(std::ceil(top + corner)) + reach.reach + 1;
    const int smallWidth = mask.mask.width();
    for (int y = 0; y < widened.height(); ++y) {
        const uchar* in = mask.mask.constScanLine(sourceIndex(y, keptY, extraY));
        uchar* out = widened.scanLine(y);
        if (extraX == 0) {
            std::memcpy(out, in, size_t(smallWidth));
            continue;
        }
        std::memcpy(out, in, size_t(keptX + 1));
        std::memset(out + keptX + 1, in[keptX], size_t(extraX));
        std::memcpy(out + keptX + 1 + extraX, in + keptX + 1, size_t(smallWidth - keptX - 1));
    }
    mask.mask = std::move(widened);
    return mask;
}

namespace {

// The alpha of a premultiplied picture at 1:1 (its top-left corner on the mask's pixel `at`,
// counted in full-size pixels from the mask's origin) averaged into the mask's blocks: each
// block's share of the picture's coverage, as the picture scaled down would give it, at a
// fraction of the cost.
void addAlphaBlocks(QImage& mask, int factor, const QImage& shape, QPoint at)
{
    const int f = factor;
    const int width = shape.width(), height = shape.height();
    const int firstRow = at.y() / f, lastRow = std::min(mask.height() - 1, (at.y() + height - 1) / f);
    const int firstColumn = at.x() / f, lastColumn = std::min(mask.width() - 1, (at.x() + width - 1) / f);
    std::vector<std::uint32_t> sums(static_cast<size_t>(lastColumn - firstColumn + 1));
    std::vector<std::uint32_t> block(static_cast<size_t>(width)); // the block of each column of the picture
    for (int x = 0; x < width; ++x)
        block[size_t(x)] = std::uint32_t((at.x() + x) / f - firstColumn);
    const std::uint32_t area = std::uint32_t(f * f);
    for (int j = firstRow; j <= lastRow; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = std::max(0, j * f - at.y()), y1 = std::min(height, (j + 1) * f - at.y());
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            for (int x = 0; x < width; ++x)
                sums[block[size_t(x)]] += qAlpha(row[x]);
        }
        uchar* out = mask.scanLine(j);
        for (int i = firstColumn; i <= lastColumn; ++i)
            out[i] = uchar((sums[size_t(i - firstColumn)] + area / 2) / area);
    }
}

}

ShadowMask shadowMask(const QImage& shape, const QRect& target, const Shadow& shadow, int leastReduction)
{
    std::optional<Frame> frame = emptyMask(QRectF(target), shadow, leastReduction);
    if (!frame || shape.isNull())
        return {};
    const int f = frame->factor;
    const QPoint at = target.topLeft() - frame->origin.toPoint();
    if (shape.size() == target.size() && shape.format() == QImage::Format_ARGB32_Premultiplied && at.x() >= 0 && at.y() >= 0) {
        addAlphaBlocks(frame->mask, f, shape, at);
        return blurred(std::move(*frame), shadow);
    }
    const QSize reducedSize(std::max(1, int(std::lround(double(target.width()) / f))), std::max(1, int(std::lround(double(target.height()) / f))));
    // Area-averaged reduction of the picture, so thin opaque parts still cast their share.
    const QImage reduced = f == 1 && shape.size() == target.size()
        ? shape
        : shape.scaled(reducedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter painter(&frame->mask);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(1.0 / f, 1.0 / f);
        painter.translate(-frame->origin);
        painter.drawImage(QRectF(target), reduced);
    }
    return blurred(std::move(*frame), shadow);
}

TintedShadow tinted(const ShadowMask& shadow, const QColor& color)
{
    const QImage& mask = shadow.mask;
    if (mask.isNull())
        return {};
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const std::uint32_t premultiplied = qPremultiply(color.rgba());
    std::array<std::uint32_t, 256> tint {};
    for (std::uint32_t a = 0; a < tint.size(); ++a)
        tint[a] = PremultipliedPixels::scaled(premultiplied, a);
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // Most rows of a shadow's middle are alike.
        if (y > 0 && std::memcmp(in, mask.constScanLine(y - 1), size_t(width)) == 0) {
            std::memcpy(out, image.constScanLine(y - 1), size_t(width) * sizeof(std::uint32_t));
            continue;
        }
        for (int x = 0; x < width; ++x)
            out[x] = tint[in[x]];
    }
    const QSizeF size(double(mask.width()) * shadow.factor, double(mask.height()) * shadow.factor);
    return { std::move(image), QRectF(shadow.origin, size) };
}

TintedShadow atFullSize(const TintedShadow& shadow)
{
    if (shadow.image.isNull())
        return shadow;
    const QRectF whole(QPointF(std::round(shadow.target.x()), std::round(shadow.target.y())), shadow.target.size().toSize());
    QImage image = whole.size().toSize() == shadow.image.size()
        ? shadow.image
        : shadow.image.scaled(whole.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return shadow;
    return { std::move(image), whole };
}

void TintedShadow::draw(QPainter& painter) const
{
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

}
