/*
 * Draws a title bar above a picture and gives the result rounded, outlined corners; it also
 * measures whether a picture's top is dark and how round its corners are. apply() copies the
 * picture below an empty strip, paints the strip with drawBar(), masks the corners and strokes the
 * border, in that order. barImage() uses the same drawBar() for the bar alone, so both look alike.
 * Design lengths are in points and are multiplied by the scale s to get pixels.
 */
#include "model/WindowChrome.h"
#include "model/FontCatalog.h"
#include "platform/Bitmap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace pixoranda {

namespace {

constexpr std::pair<WindowChrome::Mode, std::string_view> modeNames[] = {
    { WindowChrome::Mode::automatic, "auto" },
    { WindowChrome::Mode::always, "always" },
    { WindowChrome::Mode::off, "off" },
};

QColor grey(double white, double alpha = 1) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// A font of the given size in device pixels of the painter's device (fractional sizes allowed).
QFont titleFont(const QPainter& painter, double pixelSize)
{
    QFont font(systemFontFamily());
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // Qt turns points into pixels as points * dpi / 72, so this applies the inverse: 26 pixels on
    // a 96-dpi device are 19.5 points. Points are used because setPixelSize() takes whole numbers
    // only.
    font.setPointSizeF(pixelSize * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(QFont::DemiBold);
    return font;
}

// apply() and barImage() share this rounding, so their bars are equally tall: a scale of 1.1 gives
// 30.8, hence 31 pixels.
int barPixels(double scale) { return int(std::lround(WindowChrome::barHeight * scale)); }

// Leaves its last pen and brush set on the painter; drawBar() restores them afterwards.
void drawTrafficLights(QPainter& painter, const QRectF& r, double s)
{
    const std::array<QColor, 3> fills { rgb(1, 0.373, 0.341), rgb(0.996, 0.737, 0.18), rgb(0.157, 0.784, 0.251) };
    const double d = WindowChrome::trafficLightDiameter * s;
    const double top = r.center().y() - d / 2;
    QPen outline(grey(0, 0.12), 0.5 * s);
    for (size_t i = 0; i < fills.size(); ++i) {
        const QRectF circle(r.left() + WindowChrome::trafficLightLefts[i] * s, top, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fills[i]);
        painter.drawEllipse(circle);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        // The outline is half a point wide and centred on its path, so moving the path in by a
        // quarter point keeps the stroke's outer edge on the circle.
        const double inset = 0.25 * s;
        painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
}

void drawTitle(QPainter& painter, const QString& title, bool dark, const QRectF& r, double s)
{
    const QFont font = titleFont(painter, WindowChrome::titleFontSize * s);
    // Measured for the painter's own device, so the widths agree with what drawText() produces
    // there.
    const QFontMetricsF metrics(font, painter.device());
    const double textWidth = metrics.horizontalAdvance(title);
    // Centred, but never starting before 80 points, which clears the last traffic light ending at
    // 54 + 12 = 66. At scale 1, a 300-wide title in a 400-wide bar would start at 50; it is moved
    // to 80 and has 400 - 12 - 80 = 308 available.
    const double x = std::max(r.left() + 80 * s, r.center().x() - textWidth / 2);
    const double available = r.right() - 12 * s - x;
    // With 20 points or less left, no title is drawn; a bar of up to 112 points always ends here.
    if (available <= 20 * s)
        return;
    const double textHeight = metrics.height();
    const QString shown = metrics.elidedText(title, Qt::ElideRight, available);
    painter.save();
    painter.setFont(font);
    painter.setPen(grey(dark ? 0.85 : 0.3));
    painter.drawText(QRectF(x, r.center().y() - textHeight / 2, available, textHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

// Clips the image to a rounded rectangle of its own size with antialiased corners. Only the four
// corner squares differ from the plain rectangle, so only they are touched: each is multiplied by
// the rounded shape's coverage (a clip path would leave stair steps, and filling the whole
// shape with the image as a brush costs a second full-size pass).
void roundCorners(QImage& image, double radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // One pixel beyond the rounded-up radius, so the partly covered pixels of the arc fall inside
    // the square.
    const int k = int(std::ceil(radius)) + 1;
    // Corner squares never overlap, so no pixel is masked twice.
    const int leftWidth = std::min(k, w / 2);
    // With w = 5 and k = 4, the left square takes columns 0 and 1, and the right one starts at
    // column 2 and takes the other 3.
    const int rightX = std::max(w - k, leftWidth);
    const int topHeight = std::min(k, h / 2);
    const int bottomY = std::max(h - k, topHeight);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    const QRect corners[] = { { 0, 0, leftWidth, topHeight }, { rightX, 0, w - rightX, topHeight },
        { 0, bottomY, leftWidth, h - bottomY }, { rightX, bottomY, w - rightX, h - bottomY } };
    for (const QRect& box : corners) {
        // An image one pixel wide has w / 2 = 0, which leaves its left boxes empty.
        if (box.isEmpty())
            continue;
        QImage coverage(box.size(), QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the coverage pixels are read.
            QPainter painter(&coverage);
            painter.setRenderHint(QPainter::Antialiasing);
            // Moves the full-size shape so that this box's top left lands on the coverage bitmap's
            // origin.
            painter.translate(-box.x(), -box.y());
            painter.fillPath(shape, Qt::white);
        }
        for (int y = 0; y < box.height(); ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(box.y() + y)) + box.x();
            for (int x = 0; x < box.width(); ++x) {
                const int a = qAlpha(mask[x]);
                if (a == 255)
                    continue;
                const QRgb p = line[x];
                auto scaled = [a](int c) { return (c * a + 127) / 255; };
                // Pixels are premultiplied, so colours and alpha are scaled together; scaling
                // alpha alone would leave colours larger than their alpha. Adding 127 rounds to
                // nearest: c = 3 with a = 128 gives 2, where plain division gives 1.
                line[x] = qRgba(scaled(qRed(p)), scaled(qGreen(p)), scaled(qBlue(p)), scaled(qAlpha(p)));
            }
        }
    }
}

}

void WindowChrome::drawBar(QPainter& painter, const std::optional<QString>& title, bool dark, const QRectF& r, double s)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(r, dark ? rgb(0.17, 0.17, 0.18) : rgb(0.953, 0.953, 0.961));
    // A separator one point thick. QRectF::bottom() is the true lower edge, unlike QRect's, so the
    // line ends flush with the bar.
    painter.fillRect(QRectF(r.left(), r.bottom() - s, r.width(), s), dark ? grey(0, 0.6) : rgb(0.9, 0.9, 0.92));
    drawTrafficLights(painter, r, s);
    if (title && !title->isEmpty())
        drawTitle(painter, *title, dark, r, s);
    painter.restore();
}

QImage WindowChrome::apply(const QImage& picture, const std::optional<QString>& title, bool dark, double s)
{
    if (picture.isNull())
        return picture;
    // Screen grabs come as RGB32, whose pixels are premultiplied ARGB with an opaque alpha: those
    // and premultiplied pictures are copied row by row without a converted full-size copy.
    const bool direct = picture.format() == QImage::Format_ARGB32_Premultiplied || picture.format() == QImage::Format_RGB32;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    const int b = barPixels(s);
    QImage result = newBitmap(w, h + b);
    // A failed conversion or allocation shows up as a null image, and the caller then gets the
    // picture as it came.
    if (source.isNull() || result.isNull())
        return picture;
    const bool opaque = source.format() == QImage::Format_RGB32;
    for (int y = 0; y < h; ++y) {
        auto* target = reinterpret_cast<QRgb*>(result.scanLine(b + y));
        // Copied by row because the two images may have different strides; w * 4 bytes cover just
        // the pixels.
        std::memcpy(target, source.constScanLine(y), size_t(w) * 4);
        // Qt ignores the top byte of RGB32, but in the result it is alpha, so it is set to 255
        // rather than relied on.
        if (opaque)
            for (int x = 0; x < w; ++x)
                target[x] |= 0xFF000000u;
    }
    {
        // Scoped so that painting has ended before roundCorners() writes to the same pixels
        // through scanLine().
        QPainter painter(&result);
        drawBar(painter, title, dark, QRectF(0, 0, w, b), s);
    }

    // Held to half of each side so that opposite arcs cannot overlap: at scale 2 the radius is 20,
    // but a picture 30 pixels wide gets 15.
    const double radius = std::min({ windowCornerRadius * s, w / 2.0, (h + b) / 2.0 });
    roundCorners(result, radius);

    // The border comes after the mask, which would otherwise fade it at the corners. Its path is
    // inset by half the pen width, so the whole stroke stays inside the image.
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = 0.5 * s;
    painter.setPen(QPen(dark ? grey(1, 0.18) : grey(0, 0.16), s));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0, 0, w, h + b).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.end();
    return result;
}

std::optional<QImage> WindowChrome::barImage(const std::optional<QString>& title, bool dark, double widthInPoints, double s)
{
    const int w = std::max(1, int(std::lround(widthInPoints * s)));
    const int h = barPixels(s);
    // The width is raised to at least 1 but the height is not, so a tiny scale such as 0.01 rounds
    // the bar to zero rows.
    if (h <= 0)
        return std::nullopt;
    QImage bar = newBitmap(w, h);
    if (bar.isNull())
        return std::nullopt;
    QPainter painter(&bar);
    drawBar(painter, title, dark, QRectF(0, 0, w, h), s);
    painter.end();
    return bar;
}

std::string_view rawValue(WindowChrome::Mode mode) { return enumName<WindowChrome::Mode>(modeNames, mode); }

std::optional<WindowChrome::Mode> windowChromeModeFromRawValue(std::string_view raw)
{
    return enumFromName<WindowChrome::Mode>(modeNames, raw);
}

void to_json(Json& j, const WindowChrome::Mode& mode) { j = rawValue(mode); }

void from_json(const Json& j, WindowChrome::Mode& mode) { mode = enumFromJson<WindowChrome::Mode>(modeNames, j, "windowChrome"); }

bool isDarkTopEdge(const QImage& picture)
{
    // Pictures with fewer than 24 rows are judged by all of them.
    const int rows = std::min(std::max(picture.height(), 1), 24);
    const QImage strip = picture.copy(0, 0, picture.width(), rows);
    if (strip.isNull() || strip.width() == 0)
        return false;
    // Averaged in premultiplied form, so transparent pixels count as black.
    const QImage reduced = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(32, 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return false;
    // Smooth scaling has already averaged the strip down to 32 by 4, so only 128 pixels are summed
    // whatever the picture's width.
    double sum = 0;
    for (int y = 0; y < reduced.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(reduced.constScanLine(y));
        for (int x = 0; x < reduced.width(); ++x)
            sum += 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
    }
    // The three luma weights add up to 1, so this is a mean from 0 to 1: a uniform opaque grey of
    // 100 gives 0.392 and is dark, 103 gives 0.404 and is not.
    return sum / (reduced.width() * reduced.height()) / 255.0 < 0.4;
}

std::optional<double> estimateWindowCornerRadius(const QImage& picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w < 9 || h < 9)
        return std::nullopt;
    struct Corner { int x0, y0, dx, dy; };
    const Corner corners[] = { { 0, 0, 1, 1 }, { w - 1, 0, -1, 1 }, { 0, h - 1, 1, -1 }, { w - 1, h - 1, -1, -1 } };
    // Each diagonal is followed for a third of the shorter side at most; a corner with no opaque
    // pixel by then contributes nothing.
    const int steps = std::min(w, h) / 3;
    std::optional<int> deepest;
    for (const Corner& c : corners) {
        for (int j = 0; j < steps; ++j) {
            // Alpha reads the same premultiplied or not, so the picture is read as it is, a few
            // pixels per corner, without converting the whole of it.
            if (qAlpha(picture.pixel(c.x0 + c.dx * j, c.y0 + c.dy * j)) > 199) {
                // The largest depth wins, so one square corner does not hide the rounding of the
                // others. If the deepest hit is 0 the radius is 0, which differs from having no
                // result.
                deepest = std::max(deepest.value_or(0), j);
                break;
            }
        }
    }
    if (!deepest)
        return std::nullopt;
    // An arc of radius r crosses the diagonal r * (1 - 1/√2) in from the corner along each axis,
    // and the divisor is that factor. A deepest hit at step 3 gives about 10.2 pixels.
    return *deepest / 0.29289321881345254;
}

}
