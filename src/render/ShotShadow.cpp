#include "render/ShotShadow.h"

#include "render/PremultipliedPixels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixoranda {

namespace {

// The reduction: a mask blurred by about 4 of its own pixels is enough for a smooth enlargement.
int reductionFor(double sigma) { return sigma >= 8 ? std::clamp(int(sigma / 4), 1, 16) : 1; }

struct Frame {
    QImage mask;
    QPointF origin;
    int factor;
};

// An empty mask covering `area` (canvas pixels) grown by the blur's reach, at the reduction.
std::optional<Frame> emptyMask(const QRectF& area, const Shadow& shadow)
{
    const double sigma = shadow.blur / 2;
    if (!(sigma > 0) || !std::isfinite(sigma) || shadow.color.alpha() == 0 || area.isEmpty())
        return std::nullopt;
    const int factor = reductionFor(sigma);
    const double margin = std::ceil(3 * sigma) + 1;
    const QPointF origin(std::floor(area.left() - margin), std::floor(area.top() - margin));
    const int width = int(std::ceil((area.right() + margin - origin.x()) / factor)) + 1;
    const int height = int(std::ceil((area.bottom() + margin - origin.y()) / factor)) + 1;
    QImage mask(width, height, QImage::Format_Alpha8);
    if (mask.isNull())
        return std::nullopt;
    mask.fill(0);
    return Frame { std::move(mask), origin, factor };
}

ShadowMask blurred(Frame frame, const Shadow& shadow)
{
    // Averaging into the reduced mask and enlarging it bilinearly already blur by 1/12 and 1/6 of a
    // reduced pixel squared; the mask gets only the rest.
    const double reduced = shadow.blur / 2 / frame.factor;
    blurAlphaMask(frame.mask, frame.factor == 1 ? reduced : std::sqrt(std::max(0.25, reduced * reduced - 0.25)));
    return { std::move(frame.mask), frame.origin + QPointF(shadow.offset.x, shadow.offset.y), frame.factor };
}

}

ShadowMask shadowMask(const QPainterPath& outline, const Shadow& shadow)
{
    std::optional<Frame> frame = emptyMask(outline.boundingRect(), shadow);
    if (!frame)
        return {};
    {
        QPainter painter(&frame->mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(1.0 / frame->factor, 1.0 / frame->factor);
        painter.translate(-frame->origin);
        painter.fillPath(outline, Qt::black);
    }
    return blurred(std::move(*frame), shadow);
}

ShadowMask shadowMask(const QImage& shape, const QRect& target, const Shadow& shadow)
{
    std::optional<Frame> frame = emptyMask(QRectF(target), shadow);
    if (!frame || shape.isNull())
        return {};
    const int f = frame->factor;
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

void compositeShadow(QImage& canvas, int bandTop, const ShadowMask& shadow, const QColor& color, const QRect& hidden)
{
    const QImage& mask = shadow.mask;
    if (mask.isNull() || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int f = shadow.factor;
    const double ox = shadow.origin.x(), oy = shadow.origin.y() - bandTop;
    const int firstColumn = std::max(0, int(std::floor(ox)));
    const int endColumn = std::min(canvas.width(), int(std::ceil(ox + double(mask.width()) * f)));
    const int top = std::max(0, int(std::floor(oy)));
    const int bottom = std::min(canvas.height(), int(std::ceil(oy + double(mask.height()) * f)));
    if (endColumn <= firstColumn || bottom <= top)
        return;
    const QRect skip = hidden.translated(0, -bandTop);

    // Where each canvas column falls between two mask samples (sample centres aligned).
    const int columns = endColumn - firstColumn;
    std::vector<int> left(std::size_t(columns), 0);
    std::vector<std::uint32_t> weight(std::size_t(columns), 0);
    const auto position = [f](double canvas, double origin, int count) {
        return std::clamp((canvas + 0.5 - origin) / f - 0.5, 0.0, double(count - 1));
    };
    for (int i = 0; i < columns; ++i) {
        const double s = position(firstColumn + i, ox, mask.width());
        left[std::size_t(i)] = int(s);
        weight[std::size_t(i)] = std::uint32_t(std::lround((s - int(s)) * 256));
    }
    const QRgb tint = color.rgba();
    const std::uint32_t tintAlpha = std::uint32_t(qAlpha(tint));
    const std::uint32_t premultiplied = qPremultiply(tint);
    const bool black = (premultiplied & 0x00FFFFFFu) == 0;
    // One row of the mask blended vertically for the current canvas row, 8 fractional bits, with
    // the last sample repeated so the horizontal blend needs no bounds check.
    std::vector<std::uint32_t> line(std::size_t(mask.width()) + 1, 0);
    for (int y = top; y < bottom; ++y) {
        const double s = position(y, oy, mask.height());
        const uchar* upper = mask.constScanLine(int(s));
        const uchar* lower = mask.constScanLine(std::min(mask.height() - 1, int(s) + 1));
        const auto fy = std::uint32_t(std::lround((s - int(s)) * 256));
        bool empty = true;
        for (int i = 0; i < mask.width(); ++i) {
            line[std::size_t(i)] = upper[i] * (256 - fy) + lower[i] * fy;
            empty = empty && line[std::size_t(i)] == 0;
        }
        if (empty)
            continue;
        line[std::size_t(mask.width())] = line[std::size_t(mask.width() - 1)];
        const bool skipsRow = y >= skip.top() && y <= skip.bottom();
        const int skipFrom = skipsRow ? std::max(skip.left() - firstColumn, 0) : columns;
        const int skipTo = skipsRow ? std::clamp(skip.right() + 1 - firstColumn, 0, columns) : columns;
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y)) + firstColumn;
        for (int i = 0; i < columns; ++i) {
            if (i == skipFrom && skipTo > skipFrom) {
                i = skipTo - 1;
                continue;
            }
            const std::uint32_t* pair = line.data() + left[std::size_t(i)];
            const std::uint32_t fx = weight[std::size_t(i)];
            const std::uint32_t m = (pair[0] * (256 - fx) + pair[1] * fx + (1u << 15)) >> 16;
            if (m == 0)
                continue;
            const std::uint32_t alpha = (m * tintAlpha + 127) / 255;
            row[i] = black ? PremultipliedPixels::scaled(row[i], 255 - alpha) + (alpha << 24)
                           : PremultipliedPixels::over(PremultipliedPixels::scaled(premultiplied, m), row[i]);
        }
    }
}

}
