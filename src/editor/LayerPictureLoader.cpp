#include "editor/LayerPictureLoader.h"

#include "model/LoadImageFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <malloc.h>
#include <memory>
#include <utility>

namespace pixoranda {

namespace {

struct Run {
    std::vector<LayerPictureSource> sources;
    QPointer<QObject> context;
    LayerPictureRun calls;
    std::size_t next = 0;
};

void finish(const Run& run, bool stopped)
{
    if (run.calls.finished)
        run.calls.finished(stopped);
}

void loadNext(const std::shared_ptr<Run>& run);

// The picture of `index` to its owner, then the next source.
void deliverThenLoadNext(const std::shared_ptr<Run>& run, std::size_t index, std::optional<QImage> picture)
{
    if (!run->context)
        return;
    if (picture && run->calls.deliver)
        run->calls.deliver(std::move(*picture), index);
    picture.reset();
    loadNext(run);
}

// On the GUI thread: the next source goes to the pool only once the previous picture was handed
// over, so one run never decodes two at a time nor holds two.
void loadNext(const std::shared_ptr<Run>& run)
{
    if (!run->context)
        return;
    if (run->next == run->sources.size()) {
        finish(*run, false);
        return;
    }
    if (run->calls.wanted && !run->calls.wanted()) {
        finish(*run, true);
        return;
    }
    const std::size_t index = run->next++;
    QThreadPool::globalInstance()->start([run, index] {
        // Only this task touches its source; the bytes are let go as soon as they are decoded.
        LayerPictureSource source = std::exchange(run->sources[index], {});
        std::optional<QImage> picture = run->calls.load ? run->calls.load(source) : loadLayerPicture(source);
        source = {};
        // A decoder's buffers, freed, stay with the allocator, spread over the arenas of whichever
        // threads ran it; given back after every picture, a long run does not pile them up.
        ::malloc_trim(0);
        // Queued on the application, whose thread is the GUI thread: the context is checked there,
        // where it is deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run, index, picture = std::move(picture)]() mutable {
                if (!run->context)
                    return;
                // While its owner holds this, it is the one picture the run keeps.
                auto next = [run, index, picture = std::move(picture)]() mutable {
                    deliverThenLoadNext(run, index, std::move(picture));
                };
                if (run->calls.handOver)
                    run->calls.handOver(std::move(next));
                else
                    next();
            },
            Qt::QueuedConnection);
    });
}

}

std::optional<QImage> loadLayerPicture(const LayerPictureSource& source)
{
    if (!source.path) {
        if (source.data.isEmpty() || source.data.size() > maxLayerPictureBytes)
            return std::nullopt;
        return loadImageData(source.data, false, imageLayerMaxPixelSize);
    }
    if (QFileInfo(*source.path).size() > maxLayerPictureBytes)
        return std::nullopt;
    return loadImageFile(*source.path, imageLayerMaxPixelSize);
}

void loadLayerPictures(std::vector<LayerPictureSource> sources, QObject* context, LayerPictureRun run)
{
    auto state = std::make_shared<Run>(Run { std::move(sources), QPointer<QObject>(context), std::move(run) });
    loadNext(state);
}

}
