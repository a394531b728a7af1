#include "inspector/ExportSizeEstimator.h"

#include "export/ExportEncoder.h"
#include "inspector/ExportSheetValues.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <mutex>

namespace pixoranda {

namespace {

// Estimates yield to everything else: a HEIC or AVIF encode of a 5K picture keeps every core busy
// for about a second. The pool is the application's child, so it would only be deleted (and wait
// for its encode) once the application's destructors have run and taken down its clipboard,
// palette and fonts; a post routine, which the application runs before them, waits for it.
QPointer<QThreadPool> pool;

void waitForEstimates()
{
    if (pool)
        pool->waitForDone();
}

QThreadPool& estimatePool()
{
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setThreadPriority(QThread::LowPriority);
        qAddPostRoutine(waitForEstimates);
    }
    return *pool;
}

}

// What the estimator shares with its worker: the one request that waits, whether an encode runs,
// and whether the estimator still lives (read and written on the GUI thread only).
struct ExportSizeEstimator::Worker {
    std::mutex mutex;
    std::optional<std::pair<int, Input>> waiting;
    bool running = false;
    std::atomic<int> started = 0;
    Encoder encoder;
    ExportSizeEstimator* owner = nullptr; // null once the estimator is gone

    static void drain(const std::shared_ptr<Worker>& worker)
    {
        for (;;) {
            std::pair<int, Input> job;
            {
                const std::lock_guard lock(worker->mutex);
                if (!worker->waiting) {
                    worker->running = false;
                    return;
                }
                job = std::move(*worker->waiting);
                worker->waiting.reset();
            }
            ++worker->started;
            std::optional<qint64> bytes = worker->encoder(job.second);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [worker, generation = job.first, bytes] {
                    if (worker->owner)
                        worker->owner->finish(generation, bytes);
                },
                Qt::QueuedConnection);
        }
    }
};

ExportSizeEstimator::ExportSizeEstimator(Encoder encoder, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent)
    , m_encoder(std::move(encoder))
    , m_text(ExportSheetValues::estimating)
    , m_worker(std::make_shared<Worker>())
{
    m_worker->encoder = m_encoder;
    m_worker->owner = this;
    m_delay.setSingleShot(true);
    m_delay.setInterval(delay);
    connect(&m_delay, &QTimer::timeout, this, &ExportSizeEstimator::startEncode);
}

ExportSizeEstimator::~ExportSizeEstimator()
{
    m_worker->owner = nullptr;
    const std::lock_guard lock(m_worker->mutex);
    m_worker->waiting.reset();
}

void ExportSizeEstimator::request(std::function<Input()> input)
{
    ++m_generation;
    m_input = std::move(input);
    setText(ExportSheetValues::estimating);
    m_delay.start();
}

void ExportSizeEstimator::cancel()
{
    ++m_generation;
    m_input = {};
    m_delay.stop();
    const std::lock_guard lock(m_worker->mutex);
    m_worker->waiting.reset();
}

int ExportSizeEstimator::encodesStarted() const
{
    return m_worker->started;
}

std::optional<qint64> ExportSizeEstimator::encodeFile(const Input& input)
{
    const std::optional<QByteArray> data = encodeExport(input.shot, input.recipe, input.options, input.scale);
    if (!data)
        return std::nullopt;
    return data->size();
}

void ExportSizeEstimator::startEncode()
{
    if (!m_input)
        return;
    bool start = false;
    {
        const std::lock_guard lock(m_worker->mutex);
        m_worker->waiting.emplace(m_generation, m_input());
        start = !std::exchange(m_worker->running, true);
    }
    if (start)
        estimatePool().start([worker = m_worker] { Worker::drain(worker); });
}

void ExportSizeEstimator::finish(int generation, std::optional<qint64> bytes)
{
    if (generation != m_generation)
        return;
    setText(bytes ? ExportSheetValues::fileSizeText(*bytes) : ExportSheetValues::cannotEncode);
}

void ExportSizeEstimator::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

}
