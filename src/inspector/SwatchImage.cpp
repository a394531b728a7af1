/*
 * Renders backdrop previews and keeps them in a least-recently-used cache shared by the widgets
 * that show them. A list holds the keys in order of use and a map holds each image with its place
 * in that list, so the two must always change together. Rendering and keeping are separate steps:
 * widgets call findOrRender when given a style and keep once they are shown.
 */
#include "inspector/SwatchImage.h"

#include "render/Background.h"

#include <QPainter>

namespace pixoranda {

namespace {

// Every digit, so two custom colours never share a swatch.
QString rgbText(const RGB& color)
{
    return QString::number(color.r, 'g', 17) + QLatin1Char(' ') + QString::number(color.g, 'g', 17) + QLatin1Char(' ')
        + QString::number(color.b, 'g', 17);
}

}

SwatchCache& SwatchCache::shared()
{
    static SwatchCache cache;
    return cache;
}

QString SwatchCache::key(const FrameStyle& style)
{
    QStringList gradient;
    for (const RGB& color : style.customGradient)
        gradient << rgbText(color);
    // Every field goes in whatever the kind, and a missing image path counts as empty. The path
    // comes last, so a separator inside it cannot be mistaken for the start of another field.
    return QStringList { QString::fromUtf8(rawValue(style.kind)), QString::number(style.colorIndex), QString::number(style.gradientIndex),
        QString::number(style.imageIndex), rgbText(style.customColor), gradient.join(QLatin1Char(',')), style.customImagePath.value_or(QString()) }
        .join(QLatin1Char('|'));
}

std::optional<QImage> SwatchCache::find(const QString& key)
{
    const auto found = m_images.find(key);
    if (found == m_images.end())
        return std::nullopt;
    // splice moves the list node itself, so the iterator stored in the map stays valid.
    m_order.splice(m_order.begin(), m_order, found->second.second);
    return found->second.first;
}

std::optional<QImage> SwatchCache::findOrRender(const QString& key, const FrameStyle& style)
{
    if (std::optional<QImage> kept = find(key))
        return kept;
    return backgroundImage(style, side, side);
}

void SwatchCache::keep(const QString& key, const QImage& image)
{
    if (m_images.contains(key))
        return;
    // The key goes into the list first because the map entry stores its iterator. Being at the
    // front, it is not the one dropped when a 257th image passes the limit.
    m_order.push_front(key);
    m_images.emplace(key, std::pair { image, m_order.begin() });
    while (m_images.size() > limit) {
        // The map entry goes first, while the list still holds the key that names it.
        m_images.erase(m_order.back());
        m_order.pop_back();
    }
}

void SwatchCache::clear()
{
    m_images.clear();
    m_order.clear();
}

SwatchImage::SwatchImage(const FrameStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_key(SwatchCache::key(style))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (std::optional<QImage> swatch = SwatchCache::shared().findOrRender(m_key, style))
        m_image = *swatch;
}

void SwatchImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget has its own image, so one dropped from the cache in the meantime is put back
    // here.
    if (!m_image.isNull())
        SwatchCache::shared().keep(m_key, m_image);
}

void SwatchImage::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
}

}
