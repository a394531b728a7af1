/*
 * Turns the data of a drop into picture sources: its local files when it lists URLs, otherwise the
 * bytes of its first image format.
 */
#include "editorwindow/CanvasDrop.h"

#include <QMimeData>
#include <QUrl>

namespace pixoranda::CanvasDrop {

namespace {

std::optional<QString> imageFormat(const QMimeData& data)
{
    for (const QString& format : data.formats())
        if (format.startsWith(u"image/"))
            return format;
    return std::nullopt;
}

}

std::vector<LayerPictureSource> items(const QMimeData& data)
{
    std::vector<LayerPictureSource> found;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                found.push_back({ url.toLocalFile(), {} });
        // A drop with URLs ends here even when none is local: its image bytes are not tried
        // instead.
        return found;
    }
    if (const std::optional<QString> format = imageFormat(data)) {
        QByteArray bytes = data.data(*format);
        if (!bytes.isEmpty() && bytes.size() <= maxLayerPictureBytes)
            found.push_back({ std::nullopt, std::move(bytes) });
    }
    return found;
}

bool accepts(const QMimeData& data) { return data.hasUrls() || imageFormat(data).has_value(); }

}
