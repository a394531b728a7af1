/*
 * Paints the backdrop behind a shot according to the style's kind: a flat colour, a diagonal
 * gradient with glows over it, or a picture. drawBackground picks the routine, and backgroundImage
 * runs the same path on a fresh transparent bitmap. The user's picture comes through one
 * process-wide cache, whose lock lets concurrent renders share a decode; when it gives no picture,
 * a built-in wallpaper is drawn instead. The shadow outline is separate geometry and reads no
 * style.
 */
#include "render/Background.h"

#include "model/LoadImageFile.h"
#include "model/QtConversions.h"
#include "render/BackgroundWallpaper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

namespace pixoranda {

namespace {

// Large enough to cover a 5K canvas with its padding without enlarging the picture.
constexpr int backdropPictureMaxPixelSize = 6144;

QColor opaque(const RGB& c) { return toQt(c.color()); }

// The user's picture, decoded once for each version of the file: the renderer asks for it on every
// edit, and a large photo takes far longer to decode than to draw. The decode happens under the
// lock, so that renders running at the same time wait for the one decode instead of each making
// their own.
class BackdropPictureCache {
public:
    // The file's state is read on each call and compared with the key of the last answer, so a
    // changed file is noticed at the next draw. There is one slot: asking for another path
    // replaces the picture. A failed load is remembered too, and is not tried again until the
    // path, time or size differs.
    std::optional<QImage> picture(const QString& path)
    {
        const QFileInfo info(path);
        // A missing file gets -1 for both numbers, so its later appearance counts as a change. An
        // empty file has size 0 and still goes to the loader.
        const Key key { path, info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1, info.exists() ? info.size() : -1 };
        std::lock_guard lock(m_lock);
        if (m_key && *m_key == key)
            return m_picture;
        m_picture = std::nullopt;
        if (key.size >= 0) {
            m_picture = loadImageFile(path, backdropPictureMaxPixelSize);
            ++m_decodes;
        }
        m_key = key;
        return m_picture;
    }

    std::uint64_t decodes() const { return m_decodes; }

private:
    struct Key {
        QString path;
        qint64 modified;
        qint64 size;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::mutex m_lock;
    std::optional<Key> m_key;
    std::optional<QImage> m_picture;
    // Atomic because decodes() reads it without taking the lock.
    std::atomic<std::uint64_t> m_decodes = 0;
};

BackdropPictureCache& backdropPictures()
{
    static BackdropPictureCache cache;
    return cache;
}

void drawColor(const FrameStyle& style, QPainter& painter, const Rect& rect)
{
    const auto presets = FrameStyle::colorPresets();
    // An index outside the presets, negative or too large, selects the user's own colour.
    const bool preset = style.colorIndex >= 0 && std::size_t(style.colorIndex) < presets.size();
    painter.fillRect(toQt(rect), opaque(preset ? presets[std::size_t(style.colorIndex)].color : style.customColor));
}

void drawGradient(const FrameStyle& style, QPainter& painter, const Rect& rect)
{
    const auto& presets = FrameStyle::gradientPresets();
    const bool preset = style.gradientIndex >= 0 && std::size_t(style.gradientIndex) < presets.size();
    if (!preset) {
        // Only the ends of the user's colours are used; none at all reads as white to black.
        const RGB first = style.customGradient.empty() ? RGB::white() : style.customGradient.front();
        const RGB last = style.customGradient.empty() ? RGB {} : style.customGradient.back();
        AnnotationRenderer::drawDiagonalGradient({ { 0, opaque(first) }, { 1, opaque(last) } }, painter, rect);
        return;
    }
    const FrameStyle::Gradient& gradient = presets[std::size_t(style.gradientIndex)];
    QGradientStops stops;
    for (const FrameStyle::GradientStop& stop : gradient.stops)
        stops.append({ stop.location, opaque(stop.color) });
    AnnotationRenderer::drawDiagonalGradient(stops, painter, rect);
    // Blob radii are fractions of the longer side, which keeps the glows round: 0.5 in a 1600 ×
    // 900 rectangle is 800 pixels.
    const double longer = std::max(rect.width(), rect.height());
    for (const FrameStyle::Blob& blob : gradient.blobs)
        AnnotationRenderer::drawGlow(blob.color, { rect.minX() + blob.x * rect.width(), rect.minY() + blob.y * rect.height() },
            blob.radius * longer, painter);
}

void drawCover(const QImage& picture, QPainter& painter, const Rect& rect)
{
    // The larger ratio leaves no gap in either direction. A 400 × 300 picture in an 800 × 800
    // rectangle has ratios 2 and 2.67, so it is drawn about 1067 × 800 and loses some 133 pixels
    // at each side to the clip.
    const double scale = std::max(rect.width() / picture.width(), rect.height() / picture.height());
    const double width = picture.width() * scale;
    const double height = picture.height() * scale;
    painter.save();
    painter.setClipRect(toQt(rect), Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.midX() - width / 2, rect.midY() - height / 2, width, height), picture);
    painter.restore();
}

void drawImage(const FrameStyle& style, QPainter& painter, const Rect& rect)
{
    if (style.imageIndex == FrameStyle::customIndex && style.customImagePath) {
        if (const std::optional<QImage> picture = backdropPictures().picture(*style.customImagePath)) {
            drawCover(*picture, painter, rect);
            return;
        }
    }
    // An index past the end becomes the last wallpaper here; a negative one passes through and
    // drawWallpaper maps it to the last as well.
    AnnotationRenderer::drawWallpaper(std::min(style.imageIndex, AnnotationRenderer::wallpaperCount - 1), painter, rect);
}

}

std::uint64_t AnnotationRenderer::backdropPictureDecodeCount() { return backdropPictures().decodes(); }

void AnnotationRenderer::drawBackground(const FrameStyle& style, QPainter& painter, const Rect& rect)
{
    switch (style.kind) {
    case FrameStyle::Kind::color:
        drawColor(style, painter, rect);
        return;
    case FrameStyle::Kind::gradient:
        drawGradient(style, painter, rect);
        return;
    case FrameStyle::Kind::image:
        drawImage(style, painter, rect);
        return;
    }
}

QPainterPath AnnotationRenderer::windowShapePath(const Matrix3x3& matrix, const Rect& shot, double radius)
{
    const double r = radius;
    struct Corner {
        Point centre;
        double start;
    };
    const double pi = std::numbers::pi;
    const std::array<Corner, 4> corners { {
        { { shot.maxX() - r, shot.minY() + r }, -pi / 2 }, // top-right
        { { shot.maxX() - r, shot.maxY() - r }, 0 },       // bottom-right
        { { shot.minX() + r, shot.maxY() - r }, pi / 2 },  // bottom-left
        { { shot.minX() + r, shot.minY() + r }, pi },      // top-left
    } };
    QPainterPath path;
    for (const Corner& corner : corners) {
        // Nine points in steps of π/16 make a quarter turn, clockwise on screen since y grows
        // downwards. For a 100 × 50 shot at the origin with radius 10, the first arc runs from
        // (90, 0) to (100, 10). The next starts at (100, 40), and the line joining them is the
        // shot's right side.
        for (int j = 0; j <= 8; ++j) {
            const double angle = corner.start + j * pi / 16;
            const Point p = projectPoint(matrix, corner.centre.x + r * std::cos(angle), corner.centre.y + r * std::sin(angle));
            if (path.elementCount() == 0)
                path.moveTo(toQt(p));
            else
                path.lineTo(toQt(p));
        }
    }
    path.closeSubpath();
    return path;
}

std::optional<QImage> backgroundImage(const FrameStyle& style, double width, double height)
{
    constexpr double largestSide = 1 << 20;
    // NaN must be turned away before the clamp: std::max(1.0, NaN) gives 1 and would produce a
    // one-pixel image.
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    const double w = std::max(1.0, std::floor(width));
    const double h = std::max(1.0, std::floor(height));
    // Checked while still floating point, because converting a double too large for int is
    // undefined.
    if (w > largestSide || h > largestSide)
        return std::nullopt;
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AnnotationRenderer::drawBackground(style, painter, Rect(0, 0, w, h));
    painter.end();
    return image;
}

}
