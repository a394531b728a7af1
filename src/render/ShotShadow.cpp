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

TintedShadow tinted(const ShadowMask& shadow, const QColor& color)
{
    const QImage& mask = shadow.mask;
    if (mask.isNull())
        return {};
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const std::uint32_t premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            out[x] = PremultipliedPixels::scaled(premultiplied, in[x]);
    }
    const QSizeF size(double(mask.width()) * shadow.factor, double(mask.height()) * shadow.factor);
    return { std::move(image), QRectF(shadow.origin, size) };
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
