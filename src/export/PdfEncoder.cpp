#include "export/ExportEncoder.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace pixoranda {

std::optional<QByteArray> encodePDF(const QImage& image, double scale)
{
    if (image.isNull() || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;
    const QSizeF page(image.width() / scale, image.height() / scale);

    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        QPdfWriter writer(&buffer);
        // One unit of the painter is one point of the page.
        writer.setResolution(72);
        const QPageLayout layout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF());
        if (!writer.setPageLayout(layout))
            return std::nullopt;
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        painter.setRenderHint(QPainter::LosslessImageRendering);
        // Qt rounds the page to whole points; the picture fills the page it made.
        painter.drawImage(QRectF(writer.pageLayout().fullRectPoints()), image);
        if (!painter.end())
            return std::nullopt;
    }
    if (data.isEmpty())
        return std::nullopt;
    return data;
}

}
