#include "platform/SymbolIcons.h"

#include "platform/PainterRatio.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace pixoranda::SymbolIcons {

namespace {

struct Symbol {
    const char* name;
    const char* svg;
};

#define PIXORANDA_SYMBOL_SVG(body) \
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>" body "</svg>"

// Strokes are rounded and about as heavy as a semibold text of the size the symbol is drawn at.
constexpr Symbol symbols[] = {
    { "checkmark",
        PIXORANDA_SYMBOL_SVG("<path d='M4.5 12.8 L9.6 17.8 L19.5 6.5' fill='none' stroke='#000' stroke-width='2.8' "
                             "stroke-linecap='round' stroke-linejoin='round'/>") },
    { "plus",
        PIXORANDA_SYMBOL_SVG("<path d='M12 4.5 V19.5 M4.5 12 H19.5' fill='none' stroke='#000' stroke-width='2.6' "
                             "stroke-linecap='round'/>") },
    // A single four-pointed star with gently curved sides.
    { "sparkle",
        PIXORANDA_SYMBOL_SVG("<path d='M12 1.5 C12.9 7.6 16.4 11.1 22.5 12 C16.4 12.9 12.9 16.4 12 22.5 "
                             "C11.1 16.4 7.6 12.9 1.5 12 C7.6 11.1 11.1 7.6 12 1.5 Z' fill='#000'/>") },
    { "lock.shield",
        PIXORANDA_SYMBOL_SVG("<path d='M12 2.6 L19.6 5.6 V11.2 C19.6 16.1 16.4 19.8 12 21.5 C7.6 19.8 4.4 16.1 4.4 11.2 "
                             "V5.6 Z' fill='none' stroke='#000' stroke-width='1.9' stroke-linejoin='round'/>"
                             "<rect x='8.6' y='10.6' width='6.8' height='5.4' rx='1.1' fill='#000'/>"
                             "<path d='M10.1 10.8 V9.4 A1.9 1.9 0 0 1 13.9 9.4 V10.8' fill='none' stroke='#000' "
                             "stroke-width='1.5'/>") },
    { "arrow.clockwise",
        PIXORANDA_SYMBOL_SVG("<path d='M18.4 9.6 A7.2 7.2 0 1 1 12 5.9' fill='none' stroke='#000' stroke-width='2.1' "
                             "stroke-linecap='round'/>"
                             "<path d='M11 2.4 L16 5.9 L11 9.4 Z' fill='#000' stroke='#000' stroke-width='1' "
                             "stroke-linejoin='round'/>") },
    { "info.circle",
        PIXORANDA_SYMBOL_SVG("<circle cx='12' cy='12' r='9.2' fill='none' stroke='#000' stroke-width='1.9'/>"
                             "<circle cx='12' cy='7.7' r='1.35' fill='#000'/>"
                             "<path d='M12 11 V16.8' fill='none' stroke='#000' stroke-width='2.2' "
                             "stroke-linecap='round'/>") },
    { "rectangle.dashed",
        PIXORANDA_SYMBOL_SVG("<rect x='3' y='5' width='18' height='14' rx='2.2' fill='none' stroke='#000' "
                             "stroke-width='1.9' stroke-dasharray='3.2 2.4'/>") },
    // A pointer with short rays around its tip.
    { "cursorarrow.rays",
        PIXORANDA_SYMBOL_SVG("<path d='M10 9.2 L10 21.2 L13 18.3 L15.3 22.6 L17.4 21.5 L15.2 17.3 L19.3 17 Z' fill='#000' "
                             "stroke='#000' stroke-width='0.8' stroke-linejoin='round'/>"
                             "<path d='M8 1.8 V4.6 M2.4 7.4 H5.2 M4 3.4 L5.9 5.3 M12 3.4 L10.1 5.3 M4 11.4 L5.9 9.5' "
                             "fill='none' stroke='#000' stroke-width='1.7' stroke-linecap='round'/>") },
    // A filled disc with the exclamation mark cut out of it.
    { "exclamationmark.circle.fill",
        PIXORANDA_SYMBOL_SVG("<path fill-rule='evenodd' fill='#000' d='M12 2.4 A9.6 9.6 0 1 1 12 21.6 A9.6 9.6 0 1 1 12 2.4 Z "
                             "M10.75 6.4 H13.25 L12.85 13.4 H11.15 Z M12 14.6 A1.45 1.45 0 1 1 12 17.5 A1.45 1.45 0 1 1 12 14.6 Z'/>") },
    { "xmark",
        PIXORANDA_SYMBOL_SVG("<path d='M6 6 L18 18 M18 6 L6 18' fill='none' stroke='#000' stroke-width='2.4' "
                             "stroke-linecap='round'/>") },
    // An open hand with a curved trail beside it: the hand moves the canvas.
    { "hand.draw",
        PIXORANDA_SYMBOL_SVG("<path d='M9.2 20.6 C7.4 19.4 5.6 17 4.6 14.8 C4 13.5 5.4 12.6 6.4 13.6 L8 15.2 V6.4 "
                             "C8 5.2 9.8 5.2 9.8 6.4 V11.6 V4.6 C9.8 3.4 11.6 3.4 11.6 4.6 V11.4 V5.2 C11.6 4 13.4 4 13.4 5.2 "
                             "V11.6 V6.8 C13.4 5.6 15.2 5.6 15.2 6.8 V14.4 C15.2 17.6 13.8 19.6 12.6 20.6 Z' fill='none' "
                             "stroke='#000' stroke-width='1.6' stroke-linejoin='round' stroke-linecap='round'/>"
                             "<path d='M17.4 8.2 C19.6 9.6 20.4 12.4 19.2 14.8' fill='none' stroke='#000' stroke-width='1.6' "
                             "stroke-linecap='round'/>") },
};

#undef PIXORANDA_SYMBOL_SVG

const Symbol* find(const QString& name)
{
    for (const Symbol& symbol : symbols)
        if (name == QLatin1String(symbol.name))
            return &symbol;
    return nullptr;
}

QImage rendered(const Symbol& symbol, int pixels, const QColor& color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray(symbol.svg));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}

QByteArray svg(const QString& name)
{
    const Symbol* symbol = find(name);
    return symbol ? QByteArray(symbol->svg) : QByteArray();
}

bool contains(const QString& name) { return find(name) != nullptr; }

QPixmap pixmap(const QString& name, double side, double devicePixelRatio, const QColor& color)
{
    const Symbol* symbol = find(name);
    const int pixels = int(std::lround(side * devicePixelRatio));
    if (!symbol || pixels <= 0)
        return {};
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/')
        + QString::number(devicePixelRatio) + QLatin1Char('/') + QString::number(color.rgba(), 16);
    QImage image;
    {
        QMutexLocker lock(&mutex);
        image = cache.value(key);
    }
    if (image.isNull()) {
        image = rendered(*symbol, pixels, color);
        QMutexLocker lock(&mutex);
        cache.insert(key, image);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    const double side = std::min(rect.width(), rect.height());
    const double ratio = painterDevicePixelRatio(painter);
    const QPixmap image = pixmap(name, side, ratio, color);
    if (image.isNull())
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(square, image, QRectF(0, 0, image.width(), image.height()));
}

}
