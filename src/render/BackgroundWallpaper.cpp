/*
 * Draws the built-in wallpapers from a table of colours and fractions, so each one scales to
 * whatever rectangle it is given. drawWallpaper looks up an entry, fills the rectangle with its
 * vertical gradient, then paints its shapes in list order, later ones over earlier ones. The disc,
 * wave and peak routines leave their pen and brush set on the painter, and drawWallpaper's save
 * and restore undo that. drawGlow and drawDiagonalGradient also serve the gradient backdrops.
 */
#include "render/BackgroundWallpaper.h"

#include "model/QtConversions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

namespace pixoranda::AnnotationRenderer {

namespace {

constexpr RGB hex(std::uint32_t rrggbb) { return RGB::fromHexValue(rrggbb); }

// A circle whose centre and radius are fractions: x of the width, y of the height, the radius of
// the longer side.
struct Circle {
    RGB colour;
    double x;
    // Runs down from the top edge and may pass 1, which puts the centre below the rectangle so
    // that only the cap of the circle shows as a hill.
    double y;
    double radius;
};
// Disc and Glow hold the same data but are separate types, so that the variant itself tells which
// way a circle is painted.
struct Disc : Circle { };
struct Glow : Circle { };
struct Waves {
    std::vector<RGB> colours;
};
struct Peaks {
    // Each layer's colour and the height of its ridge line, as a fraction down from the top;
    // listed back to front.
    std::vector<std::pair<RGB, double>> layers;
};
using Shape = std::variant<Disc, Glow, Waves, Peaks>;

struct Wallpaper {
    RGB top;
    RGB bottom;
    std::vector<Shape> shapes;
};

// Built on first use and shared from then on. A wallpaper's index is its position here, so
// reordering entries changes what existing indices show, and the last entry doubles as the
// fallback.
const std::array<Wallpaper, wallpaperCount>& wallpapers()
{
    static const std::array<Wallpaper, wallpaperCount> table {
        Wallpaper { hex(0xFCE5CD), hex(0xF9CB9C), { Disc { { hex(0xF6B26B), 0.15, 1.25, 0.5 } }, Disc { { hex(0xE69138), 0.9, 1.35, 0.52 } } } }, // Dunes
        Wallpaper { hex(0xBEE3F8), hex(0x90CDF4), { Disc { { hex(0x2F855A), 0.25, 1.2, 0.42 } }, Disc { { hex(0x2B6CB0), 0.65, 1.55, 0.72 } } } }, // Lake
        Wallpaper { hex(0x0B1026), hex(0x1A2250), { Glow { { hex(0x38D9A9), 0.3, 0.3, 0.45 } }, Glow { { hex(0x845EF7), 0.75, 0.4, 0.5 } } } }, // Aurora
        Wallpaper { hex(0xFFF0F6), hex(0xFFE3EC), { Glow { { hex(0xFF8FAB), 0.3, 0.4, 0.45 } }, Glow { { hex(0xFFC6FF), 0.7, 0.6, 0.45 } } } }, // Bloom
        Wallpaper { hex(0x1F2937), hex(0x111827), { Glow { { hex(0x6B7280), 0.7, 0.2, 0.55 } } } }, // Slate
        Wallpaper { hex(0xE0F2FE), hex(0xBAE6FD), { Waves { { hex(0x7DD3FC), hex(0x38BDF8), hex(0x0EA5E9), hex(0x0369A1) } } } }, // Waves
        Wallpaper { hex(0xFDF4FF), hex(0xEDE9FE), { Glow { { hex(0xF0ABFC), 0.25, 0.3, 0.45 } }, Glow { { hex(0x93C5FD), 0.75, 0.35, 0.45 } }, Glow { { hex(0xFDE68A), 0.5, 0.85, 0.4 } } } }, // Haze
        Wallpaper { hex(0xFDE68A), hex(0xF472B6), { Peaks { { { hex(0x7C3AED), 0.55 }, { hex(0x5B21B6), 0.68 }, { hex(0x3B0764), 0.8 } } } } }, // Peaks
        Wallpaper { hex(0x0F172A), hex(0x0E7490), { Glow { { hex(0x22D3EE), 0.8, 0.2, 0.4 } }, Waves { { hex(0x0E7490), hex(0x155E75), hex(0x164E63) } } } }, // Ocean
    };
    return table;
}

QColor qColour(const RGB& c, double alpha = 1) { return toQt(c.color(alpha)); }

QPointF centre(const Circle& circle, const Rect& rect)
{
    return { rect.minX() + circle.x * rect.width(), rect.minY() + circle.y * rect.height() };
}

// Measured on the longer side for both axes, so circles stay round. The first disc of Dunes in a
// 1600 × 900 rectangle has its centre at (240, 1125) and radius 800, so its top reaches y = 325.
double radius(const Circle& circle, const Rect& rect) { return circle.radius * std::max(rect.width(), rect.height()); }

void drawDisc(const Disc& disc, QPainter& painter, const Rect& rect)
{
    const double r = radius(disc, rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColour(disc.colour));
    painter.drawEllipse(centre(disc, rect), r, r);
}

void drawGlowShape(const Glow& glow, QPainter& painter, const Rect& rect)
{
    const QPointF c = centre(glow, rect);
    drawGlow(glow.colour, { c.x(), c.y() }, radius(glow, rect), painter);
}

void drawVerticalGradient(const RGB& top, const RGB& bottom, QPainter& painter, const Rect& rect)
{
    QLinearGradient gradient(rect.minX(), rect.minY(), rect.minX(), rect.maxY());
    gradient.setColorAt(0, qColour(top));
    gradient.setColorAt(1, qColour(bottom));
    painter.fillRect(toQt(rect), gradient);
}

}

void drawGlow(const RGB& colour, Point centre, double radius, QPainter& painter)
{
    // Written as a negation so that NaN is refused along with zero and negative radii.
    if (!(radius > 0))
        return;
    QRadialGradient gradient(toQt(centre), radius);
    gradient.setColorAt(0, qColour(colour));
    // The same colour at zero alpha on the rim lets the glow fade out without a visible edge.
    gradient.setColorAt(1, qColour(colour, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(toQt(centre), radius, radius);
    painter.restore();
}

void drawDiagonalGradient(const QGradientStops& stops, QPainter& painter, const Rect& rect)
{
    if (stops.isEmpty())
        return;
    // This length makes the 45° gradient line start level with the top-left corner and end level
    // with the bottom-right one. For 800 × 400, d is 300 and the line runs from (100, -100) to
    // (700, 500): x + y goes from 0 to 1200, the same sums as at the two corners.
    const double d = (rect.width() + rect.height()) * 0.25;
    QLinearGradient gradient(rect.midX() - d, rect.midY() - d, rect.midX() + d, rect.midY() + d);
    QGradientStops opaque = stops;
    for (QGradientStop& stop : opaque)
        stop.second.setAlphaF(1);
    gradient.setStops(opaque);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(toQt(rect), gradient);
}

void drawWaves(std::span<const RGB> colours, QPainter& painter, const Rect& rect)
{
    constexpr int points = 25;
    const double height = rect.height();
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Each later wave sits lower and is painted over the one before. At height 1000 the
        // baselines are 550, 420, 290 and 160 pixels above the bottom; a fifth would be at 30, and
        // its 40-pixel swing would dip below the edge.
        const double baseline = (0.55 - 0.13 * double(i)) * height; // above the bottom edge
        const double phase = 1.3 * double(i);
        QPainterPath path;
        path.moveTo(rect.minX(), rect.maxY());
        path.lineTo(rect.minX(), rect.maxY() - baseline);
        for (int k = 0; k < points; ++k) {
            // Dividing by one less than the number of points makes t reach exactly 1 at the right
            // edge, after one full sine cycle.
            const double t = double(k) / (points - 1);
            const double rise = baseline + std::sin(2 * std::numbers::pi * t + phase) * 0.04 * height;
            path.lineTo(rect.minX() + t * rect.width(), rect.maxY() - rise);
        }
        path.lineTo(rect.maxX(), rect.maxY());
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        painter.setBrush(qColour(colours[i], 0.85));
        painter.drawPath(path);
    }
}

void drawPeaks(std::span<const std::pair<RGB, double>> layers, QPainter& painter, const Rect& rect)
{
    const double height = rect.height();
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& [colour, depth] = layers[i];
        const double base = rect.minY() + depth * height;
        QPainterPath path;
        path.moveTo(rect.minX(), rect.maxY());
        for (int k = 0; k <= 6; ++k) {
            // Neighbouring layers swap peaks and valleys, so a front peak stands before a valley
            // behind it. At height 1000, depth 0.55 gives valleys at y = 570, and the next layer
            // at 0.68 has its peaks there at 560, just covering them.
            const bool peak = (i + std::size_t(k)) % 2 == 0;
            path.lineTo(rect.minX() + k / 6.0 * rect.width(), peak ? base - 0.12 * height : base + 0.02 * height);
        }
        path.lineTo(rect.maxX(), rect.maxY());
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        painter.setBrush(qColour(colour));
        painter.drawPath(path);
    }
}

void drawWallpaper(int index, QPainter& painter, const Rect& rect)
{
    // Negative and too large indices both land on the last wallpaper, so the lookup stays within
    // the table.
    const Wallpaper& wallpaper = wallpapers()[index >= 0 && index < wallpaperCount - 1 ? index : wallpaperCount - 1];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Hills are discs centred below the bottom edge: keep them inside the rectangle.
    painter.setClipRect(toQt(rect), Qt::IntersectClip);
    drawVerticalGradient(wallpaper.top, wallpaper.bottom, painter, rect);
    for (const Shape& shape : wallpaper.shapes) {
        std::visit(
            [&](const auto& s) {
                using T = std::decay_t<decltype(s)>;
                // The final branch takes whatever is left, at present Peaks, so a new shape type
                // needs a branch of its own before it.
                if constexpr (std::is_same_v<T, Disc>)
                    drawDisc(s, painter, rect);
                else if constexpr (std::is_same_v<T, Glow>)
                    drawGlowShape(s, painter, rect);
                else if constexpr (std::is_same_v<T, Waves>)
                    drawWaves(s.colours, painter, rect);
                else
                    drawPeaks(s.layers, painter, rect);
            },
            shape);
    }
    painter.restore();
}

}
