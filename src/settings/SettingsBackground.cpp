#include "settings/SettingsBackground.h"

#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <functional>

namespace pixoranda {

namespace {

constexpr double sidebarMargin = 8;
constexpr double sidebarWidth = 220;
constexpr double sidebarRadius = 18;
// The glows are smooth: drawn at an eighth of the size and scaled up they look the same, at a
// fraction of the cost.
constexpr int glowReduction = 8;

QRadialGradient glow(QPointF centre, double radius, std::initializer_list<std::pair<double, double>> stops)
{
    QRadialGradient gradient(centre, radius);
    for (const auto& [at, opacity] : stops)
        gradient.setColorAt(at, withOpacity(brandYellow(), opacity));
    return gradient;
}

// White with the two glows, at full device size.
QImage glowBackground(QSize pixels, double ratio)
{
    const QSize small((pixels.width() + glowReduction - 1) / glowReduction, (pixels.height() + glowReduction - 1) / glowReduction);
    QImage reduced(small, QImage::Format_ARGB32_Premultiplied);
    reduced.fill(Qt::white);
    {
        QPainter painter(&reduced);
        // In points of the window, drawn at 1/glowReduction of the device pixels.
        const double scale = ratio / glowReduction;
        painter.scale(scale, scale);
        const QSizeF window(pixels.width() / ratio, pixels.height() / ratio);
        painter.fillRect(QRectF(QPointF(), window), glow({ 0.12 * window.width(), 0 }, 380, { { 0, 0.45 }, { 1, 0 } }));
        painter.fillRect(QRectF(QPointF(), window),
            glow({ 0.75 * window.width(), -0.1 * window.height() }, 520, { { 0, 0.26 }, { 0.5, 0.06 }, { 1, 0 } }));
    }
    return reduced.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Qt's raster engine hands every fill of more than about a hundred spans to its global thread pool
// in pieces and waits for them all. The panel's fills and outlines are tall and thin: drawn on the
// GUI thread they make dozens of such hand-offs, each waiting for sleeping threads to wake, which
// cost more than the drawing. Within a task of that pool the engine draws serially, so the panel is
// drawn as one task there, or here when no pool thread is free. The caller waits, so what the
// drawing shares with the GUI thread (the shadow cache) is never used by both at once.
void drawAsOnePoolTask(const std::function<void()>& draw)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    QSemaphore done;
    if (!pool->tryStart([&] {
            draw();
            done.release();
        })) {
        draw();
        return;
    }
    done.acquire();
}

void paintPanel(QImage& canvas, QSize windowSize)
{
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = SettingsBackground::sidebarRect(windowSize);
    const QPainterPath shape = continuousRoundedRect(panel, sidebarRadius);
    // The material shows what lies behind the panel, blurred; the glows are already smooth, so
    // the unblurred background stands in for it, with the material's light tint over it. The
    // panel's own shadow must not show through it.
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(), QSizeF(windowSize)));
    painter.setClipPath(outside.subtracted(shape));
    paintShadow(painter, shape, { withOpacity(brandInk(), 0.12), 14, { 0, 8 } });
    painter.setClipping(false);
    painter.fillPath(shape, withOpacity(Qt::white, 0.3));
    QLinearGradient sheen(panel.topLeft(), panel.bottomLeft());
    sheen.setColorAt(0, withOpacity(Qt::white, 0.62));
    sheen.setColorAt(1, withOpacity(QColor(250, 250, 248), 0.48));
    painter.fillPath(shape, sheen);
    strokeInside(painter, panel, sidebarRadius, withOpacity(Qt::white, 0.9), 0.5);
    painter.strokePath(shape, QPen(withOpacity(brandInk(), 0.12), 0.5));
}

}

QRectF SettingsBackground::sidebarRect(QSize windowSize)
{
    return { sidebarMargin, sidebarMargin, sidebarWidth, std::max(0.0, windowSize.height() - 2 * sidebarMargin) };
}

const QImage& SettingsBackground::picture(QSize windowSize, double devicePixelRatio)
{
    if (m_picture.isNull() || m_size != windowSize || m_ratio != devicePixelRatio) {
        m_picture = render(windowSize, devicePixelRatio);
        m_size = windowSize;
        m_ratio = devicePixelRatio;
    }
    return m_picture;
}

QImage SettingsBackground::render(QSize windowSize, double ratio)
{
    const QSize pixels(int(std::ceil(windowSize.width() * ratio)), int(std::ceil(windowSize.height() * ratio)));
    if (pixels.isEmpty())
        return {};
    QImage canvas = glowBackground(pixels, ratio);
    canvas.setDevicePixelRatio(ratio);
    drawAsOnePoolTask([&] { paintPanel(canvas, windowSize); });
    return canvas;
}

}
