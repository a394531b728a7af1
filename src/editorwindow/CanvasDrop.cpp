#include "editorwindow/CanvasDrop.h"

#include "model/LoadImageFile.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

namespace pixoranda::CanvasDrop {

namespace {

std::optional<QString> imageFormat(const QMimeData& data)
{
    for (const QString& format : data.formats())
        if (format.startsWith(u"image/"))
            return format;
    return std::nullopt;
}

struct Loads {
    std::mutex lock;
    std::vector<std::pair<size_t, QImage>> pictures;
    size_t remaining = 0;
};

}

std::vector<Item> items(const QMimeData& data)
{
    std::vector<Item> found;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                found.push_back({ url.toLocalFile(), {} });
        return found;
    }
    if (const std::optional<QString> format = imageFormat(data)) {
        QByteArray bytes = data.data(*format);
        if (!bytes.isEmpty() && bytes.size() <= maxImageBytes)
            found.push_back({ std::nullopt, std::move(bytes) });
    }
    return found;
}

bool accepts(const QMimeData& data) { return data.hasUrls() || imageFormat(data).has_value(); }

std::optional<QImage> load(const Item& item)
{
    if (item.path)
        return loadImageFile(*item.path, imageLayerMaxPixelSize);
    if (item.data.size() > maxImageBytes)
        return std::nullopt;
    return loadImageData(item.data, false, imageLayerMaxPixelSize);
}

void loadAll(std::vector<Item> items, QObject* context, std::function<void(std::vector<QImage>)> deliver)
{
    if (items.empty())
        return;
    auto loads = std::make_shared<Loads>();
    loads->remaining = items.size();
    const QPointer<QObject> receiver(context);
    for (size_t i = 0; i < items.size(); ++i) {
        QThreadPool::globalInstance()->start([loads, i, item = std::move(items[i]), receiver, deliver] {
            std::optional<QImage> picture = load(item);
            const std::lock_guard guard(loads->lock);
            if (picture)
                loads->pictures.emplace_back(i, std::move(*picture));
            if (--loads->remaining > 0)
                return;
            // Checked on the GUI thread, where the receiver is deleted.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [loads, receiver, deliver] {
                if (!receiver)
                    return;
                std::ranges::sort(loads->pictures, {}, &std::pair<size_t, QImage>::first);
                std::vector<QImage> pictures;
                for (auto& [index, picture] : loads->pictures)
                    pictures.push_back(std::move(picture));
                deliver(std::move(pictures));
            }, Qt::QueuedConnection);
        });
    }
}

}
