/*
 * Computes where a shot lies on its padded canvas, and finds the screen size that can serve as the
 * inner area. One factor taken from the inner width scales both the padding and the decoration, so
 * the two keep their proportions between the clamp's ends.
 */
#include "model/CanvasLayout.h"

#include "model/QtConversions.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

double decorationScale(double innerWidth) { return std::clamp(innerWidth / 842, 0.6, 2.0); }

double basePadding(FrameStyle::Padding padding)
{
    switch (padding) {
    case FrameStyle::Padding::small:
        return 24;
    case FrameStyle::Padding::medium:
        return 44;
    case FrameStyle::Padding::large:
        return 72;
    }
    return 44;
}

}

double paddingPoints(const FrameStyle& style, double width)
{
    if (!style.backgroundOn)
        return 0;
    // Large padding at a width of 1684 gives 72 * 2 = 144.
    return std::round(basePadding(style.padding) * decorationScale(width));
}

CanvasLayout canvasLayout(const FrameStyle& style, std::optional<Size> screen, Size shotSize)
{
    const double w = shotSize.width;
    const double h = shotSize.height;
    // The negated comparisons catch NaN as well as zero and negative sides, before either side is
    // used as a divisor.
    if (!style.backgroundOn || !(w > 0) || !(h > 0))
        return { { w, h }, { 0, 0, w, h }, 1, 0, 1 };

    const Size inner = screen && screen->width > 0 && screen->height > 0 ? *screen : shotSize;
    const double p = paddingPoints(style, inner.width);
    const double fit = std::min({ 1.0, inner.width / w, inner.height / h });
    // A NaN would pass through the clamp, so non-finite sizes count as 1.
    const double size = style.shotSize && std::isfinite(*style.shotSize) ? std::clamp(*style.shotSize, 0.25, 1.0) : 1.0;
    const double scale = fit * size;
    const double sw = w * scale;
    const double sh = h * scale;
    // With medium padding, no shotSize, an 842 by 600 screen and a 1684 by 600 shot, the scale is
    // 0.5, the canvas 930 by 688, and the shot 842 by 300 at (44, 194).
    return {
        .canvas = { inner.width + 2 * p, inner.height + 2 * p },
        .shot = { p + (inner.width - sw) / 2, p + (inner.height - sh) / 2, sw, sh },
        .shotScale = scale,
        .padding = p,
        .uiScale = decorationScale(inner.width),
    };
}

Size displaySizeContaining(const Rect& rect)
{
    if (!qGuiApp)
        return {};
    const Point centre = rect.center();
    for (const QScreen* screen : QGuiApplication::screens())
        if (fromQt(QRectF(screen->geometry())).contains(centre))
            return fromQt(QSizeF(screen->size()));
    // Reached when the centre lies on none of the screens, such as in a gap between them.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return fromQt(QSizeF(primary->size()));
    return {};
}

}
