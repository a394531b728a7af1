/*
 * Runs changes to the history on one serial queue and hands the GUI thread copies of the list. A
 * call such as deleteItem captures what it needs by value, queues the work and returns. On the
 * queue the work updates m_queueItems and m_hashes, saves the index and calls publish, which
 * replaces m_items on the GUI thread and then fires onChange. The constructor waits for the first
 * load, and the destructor drains the queue before its state goes.
 */
#include "history/ScreenshotLibrary.h"

#include "history/ScreenshotHistoryLog.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "render/AnnotationRenderer.h"

#include <QDir>
#include <cstdlib>

namespace pixoranda {

QString ScreenshotLibrary::defaultFolder()
{
    return Paths::dataFolder() + QStringLiteral("/History");
}

QString ScreenshotLibrary::defaultThumbnailFolder()
{
    return Paths::cacheFolder() + QStringLiteral("/History");
}

ScreenshotLibrary::ScreenshotLibrary(QString folder, ScreenshotRetention retention, Clock now, QString thumbnailFolder,
    Limits limits)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
    , m_thumbnailFolder(QDir::cleanPath(QDir(thumbnailFolder).absolutePath()))
    , m_limits(limits)
    , m_now(std::move(now))
    , m_retention(retention)
    , m_trashQueue(std::make_unique<SerialQueue>("Pixoranda.ScreenshotLibrary.trash"))
    , m_queue(std::make_unique<SerialQueue>("Pixoranda.ScreenshotLibrary"))
{
    m_queue->sync([this] {
        loadAndClean();
        emptyTrashLater(); // what a kill left there
    });
    // Copied without publish: sync has returned, no other call has queued work yet, and onChange
    // cannot have been set.
    m_items = m_queueItems;
}

ScreenshotLibrary::~ScreenshotLibrary()
{
    // Work still queued checks that it runs on the queue through m_queue, which reset() clears
    // before the queue's destructor runs that work: finish it while the pointer is still set.
    m_queue->sync([] { });
    // The trash queue goes second because removals running on this one hand it work through
    // emptyTrashLater.
    m_queue.reset();
    m_trashQueue.reset();
}

void ScreenshotLibrary::waitUntilIdle() const
{
    // In this order, since work on the first queue may add deletions to the second; the other way
    // round those would be missed.
    m_queue->sync([] { });
    m_trashQueue->sync([] { });
}

void ScreenshotLibrary::requireQueue(const char* operation) const
{
    if (m_queue->isCurrent())
        return;
    logLine("Pixoranda history ", std::string("ScreenshotLibrary::") + operation + " called off the library's queue");
    std::abort();
}

void ScreenshotLibrary::addCapture(const QImage& image, const QString& originalName, double scale)
{
    m_queue->async([this, image, originalName, scale] {
        const std::optional<QByteArray> png = AnnotationRenderer::pngData(image, scale);
        if (!png) {
            ScreenshotHistoryLog::post(ScreenshotHistoryLog::Kind::warning, QStringLiteral("Couldn't encode a Pixoranda capture as PNG"));
            return;
        }
        importData(*png, QStringLiteral("png"), ScreenshotItem::Source::pixoranda, originalName, image);
    });
}

void ScreenshotLibrary::deleteItem(const ScreenshotItem& item, std::function<void()> completion)
{
    m_queue->async([this, sha256 = item.sha256, completion = std::move(completion)] {
        // The held copy names the file: the caller's copy may be stale.
        if (const auto held = m_hashes.find(sha256); held != m_hashes.end()) {
            // A copy, because removeFiles erases the map entry the iterator points to and the log
            // line still needs the file name.
            const ScreenshotItem removed = held->second;
            removeFiles({ removed });
            saveOrWarn();
            publish();
            ScreenshotHistoryLog::post(ScreenshotHistoryLog::Kind::info,
                QStringLiteral("Deleted ") + logSafe(removed.file) + QStringLiteral(" from history"));
        }
        // Also runs when the hash was not held, so the caller hears back either way.
        if (completion)
            completion();
    });
}

void ScreenshotLibrary::clear(std::function<void(int)> completion)
{
    m_queue->async([this, completion = std::move(completion)] {
        const int count = int(m_queueItems.size());
        // Passes a copy: forget() empties m_queueItems first, and given the list itself, the loop
        // that moves the files to the trash would then find nothing.
        removeFiles(std::vector<ScreenshotItem>(m_queueItems));
        saveOrWarn();
        publish();
        ScreenshotHistoryLog::post(ScreenshotHistoryLog::Kind::info,
            QStringLiteral("Cleared history (%1 shot(s))").arg(count));
        if (completion)
            completion(count);
    });
}

void ScreenshotLibrary::setRetention(ScreenshotRetention retention)
{
    m_queue->async([this, retention] {
        // Set on the queue, where pruning() reads it. A longer retention brings nothing back, and
        // cleanup saves and publishes only when it removes something.
        m_retention = retention;
        cleanup(QStringLiteral("setting changed"), true);
    });
}

void ScreenshotLibrary::runCleanup(const QString& reason, std::function<void(int)> completion)
{
    m_queue->async([this, reason, completion = std::move(completion)] {
        const int removed = cleanup(reason, true);
        if (completion)
            completion(removed);
    });
}

void ScreenshotLibrary::publish()
{
    requireQueue("publish");
    // The list is copied here, on the queue, so the GUI thread never reads m_queueItems while it
    // changes. The weak pointer makes a call that arrives after the destructor do nothing.
    runOnMain([this, alive = std::weak_ptr<bool>(m_alive), items = m_queueItems] {
        // The library is destroyed on the GUI thread, so it cannot go while this runs.
        if (!alive.lock())
            return;
        m_items = items;
        if (onChange)
            onChange();
    });
}

void ScreenshotLibrary::reachStep(ImportStep step) const
{
    if (importStepHook)
        importStepHook(step);
}

}
