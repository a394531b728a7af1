/*
 * Turns the size of a screenshot into the rectangles of a drawn device and decides which device
 * suits a given shape. bodyFor picks the measurements of a kind, layout combines them, and
 * visibleShotRect and screenClipPath take the finished Layout to say which part of the shot shows.
 * The Layout has to come from a frame with the same kind and statusBar, because these are read
 * again there. layout does not check its input size; fits and suggestedKind turn down sizes that
 * are not finite and positive.
 */
#include "model/DeviceFrame.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// The numbers of one device body, in device units.
struct Body {
    double scale;
    double screenHeight; // in the caller's units
    double bezel;
    double sideMargin;   // left, right and top, between bezel and screen
    double bottomMargin;
    Point origin;        // of the body, in the caller's units
    Size extra;          // canvas beyond the body, in the caller's units
};

// The scale is the number of caller's units per device unit, so every fixed measurement is
// multiplied by it once.
Body bodyFor(DeviceFrame::Kind kind, double w, double h)
{
    switch (kind) {
    case DeviceFrame::Kind::laptop: {
        const double s = w / 1512;
        return { s, h, 3, 17, 24, { 70 * s, 0 }, { 140 * s, 16 * s } };
    }
    case DeviceFrame::Kind::phone: {
        // A 1179 × 2556 shot gives scale 3 and a screen 852 * 3 = 2556 high. For a tall shot the
        // scale follows the width alone, so a longer page keeps the same body and is scrolled by
        // layout.
        const double s = std::min(w, h) / 393;
        return { s, 852 * s, 2, 9.5, 9.5, { 3 * s, 3 * s }, { 6 * s, 6 * s } };
    }
    case DeviceFrame::Kind::tablet:
        break;
    }
    const double s = std::min(w, h) / 820;
    return { s, h, 3, 30, 30, { 3 * s, 3 * s }, { 6 * s, 6 * s } };
}

bool positive(Size size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

}

DeviceFrame::Layout DeviceFrame::layout(Size shotSize) const
{
    const double w = shotSize.width;
    const double h = shotSize.height;
    const Body d = bodyFor(kind, w, h);
    const double s = d.scale;
    // At scale 3 the phone above is 1179 + 57 + 12 = 1248 wide and 2556 + 57 + 12 = 2625 high.
    const Size bodySize { w + 2 * d.sideMargin * s + 2 * d.bezel * s,
        d.screenHeight + (d.sideMargin + d.bottomMargin) * s + 2 * d.bezel * s };

    Layout result;
    result.scale = s;
    result.body = Rect(d.origin, bodySize);
    result.canvas = { bodySize.width + d.extra.width, bodySize.height + d.extra.height };
    const double inset = (d.bezel + d.sideMargin) * s;
    result.screen = Rect(d.origin.x + inset, d.origin.y + inset, w, d.screenHeight);

    const double bar = kind == Kind::phone && statusBar ? statusBarHeight * s : 0;
    // The part of the shot that does not fit below the bar. A 1179 × 3000 shot without a bar
    // leaves 3000 - 2556 = 444, and scroll 0.5 moves it up by 222. Scroll 1 puts its bottom edge
    // on that of the screen. Laptop and tablet screens are as high as the shot, so scroll has no
    // effect there.
    const double overflow = std::max(0.0, h - (d.screenHeight - bar));
    const double shift = std::clamp(scroll, 0.0, 1.0) * overflow;
    result.shot = Rect(result.screen.origin.x, result.screen.origin.y + bar - shift, w, h);
    result.portrait = h > w && kind != Kind::laptop;
    return result;
}

Rect DeviceFrame::visibleShotRect(const Layout& layout) const
{
    // Outside the phone the shot fills the screen exactly, so there is nothing to cut.
    if (kind != Kind::phone)
        return layout.shot;
    const double bar = statusBar ? statusBarHeight * layout.scale : 0;
    const Rect& screen = layout.screen;
    const Rect belowBar(screen.minX(), screen.minY() + bar, screen.width(), screen.height() - bar);
    return layout.shot.intersected(belowBar);
}

QPainterPath DeviceFrame::screenClipPath(const Layout& layout) const
{
    if (kind == Kind::phone) {
        QPainterPath visible;
        const Rect shown = visibleShotRect(layout);
        if (!shown.isNull())
            visible.addRect(shown.minX(), shown.minY(), shown.width(), shown.height());
        // The corners follow the screen, not the shot, so they stay in place while the shot
        // scrolls. When no rectangle was added, the intersection is empty and so is the clip.
        QPainterPath clip = phoneOutlinePath(layout.screen, phoneScreenCorner * layout.scale).intersected(visible);
        clip.setFillRule(Qt::WindingFill);
        return clip;
    }
    const double radius = (kind == Kind::laptop ? 10 : 18) * layout.scale;
    QPainterPath clip;
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(layout.shot.minX(), layout.shot.minY(), layout.shot.width(), layout.shot.height(), radius, radius);
    return clip;
}

// Each corner is one cubic curve that starts farther from the corner than a circular arc of radius
// r would, which makes the bend softer. For r = 100 the curve starts 152.8 from the corner, with
// control points about 27.2 from it.
QPainterPath phoneOutlinePath(const Rect& rect, double r)
{
    const double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY();
    // Limited to half of each side, so that the curves of neighbouring corners meet at most and
    // never cross.
    const double length = std::min({ 1.528 * r, rect.width() / 2, rect.height() / 2 });
    const double k = 0.178 * length;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(minX + length, minY);
    path.lineTo(maxX - length, minY);
    path.cubicTo(maxX - k, minY, maxX, minY + k, maxX, minY + length);
    path.lineTo(maxX, maxY - length);
    path.cubicTo(maxX, maxY - k, maxX - k, maxY, maxX - length, maxY);
    path.lineTo(minX + length, maxY);
    path.cubicTo(minX + k, maxY, minX, maxY - k, minX, maxY - length);
    path.lineTo(minX, minY + length);
    path.cubicTo(minX, minY + k, minX + k, minY, minX + length, minY);
    path.closeSubpath();
    return path;
}

bool DeviceFrame::fits(Kind kind, Size size)
{
    if (!positive(size))
        return false;
    const double w = size.width;
    const double h = size.height;
    switch (kind) {
    case Kind::laptop:
        return w / h >= 1.25;
    case Kind::phone:
        return h / w >= 1.7 && h / w <= 40;
    case Kind::tablet:
        break;
    }
    // Long side over short side, so both orientations pass: 1024 × 768 and 768 × 1024 both give
    // 1.33.
    const double ratio = std::max(w, h) / std::min(w, h);
    return ratio >= 1.2 && ratio <= 1.65;
}

std::optional<DeviceFrame::Kind> DeviceFrame::suggestedKind(std::optional<Kind> preferred, Size size)
{
    if (preferred && fits(*preferred, size))
        return preferred;
    if (!positive(size))
        return std::nullopt;
    // Some shapes fit two kinds, and the order decides. 1440 × 900 (1.6) is broad and becomes a
    // laptop, though a tablet fits too; 1024 × 768 (1.33) is not, so the tablet is tried before
    // the laptop.
    const bool broad = size.width / std::max(size.height, 1.0) >= 1.45;
    const std::array broadOrder { Kind::laptop, Kind::tablet, Kind::phone };
    const std::array tallOrder { Kind::phone, Kind::tablet, Kind::laptop };
    for (const Kind candidate : broad ? broadOrder : tallOrder)
        if (fits(candidate, size))
            return candidate;
    // A square picture ends here, as it fits no kind.
    return std::nullopt;
}

// Matches upright sizes only, since the sides are never swapped. The tolerance applies after
// scaling: 1179 × 2556 matches 393 × 852 at factor 3, give or take 2 per side.
bool isPhoneScreenshotSize(double width, double height)
{
    auto near = [&](double w, double h) { return std::fabs(width - w) <= 2 && std::fabs(height - h) <= 2; };
    if (near(1080, 2340))
        return true;
    constexpr std::pair<double, double> pointSizes[] = {
        { 320, 568 }, { 375, 667 }, { 414, 736 }, { 375, 812 }, { 414, 896 }, { 360, 780 }, { 390, 844 },
        { 428, 926 }, { 393, 852 }, { 430, 932 }, { 402, 874 }, { 440, 956 }, { 420, 912 },
    };
    for (const auto& [w, h] : pointSizes)
        for (const double factor : { 1.0, 2.0, 3.0 })
            if (near(w * factor, h * factor))
                return true;
    return false;
}

}
