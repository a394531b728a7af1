#include "platform/BackgroundWork.h"

#include <QThreadPool>

namespace pixoranda {

namespace {

std::atomic<BackgroundWork*> currentWork = nullptr;

std::unique_ptr<QThreadPool> makePool(int threads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(threads);
    return pool;
}

}

BackgroundWork::BackgroundWork()
    // Capture bodies wait for their tasks; the tasks run on a pool of their own and never wait, so
    // neither pool can fill up with work that waits for work queued behind it. A grab waits for
    // its copies, and every body may be waiting for the grabber: the copies have a third.
    : m_captures(makePool(8))
    , m_captureTasks(makePool(32))
    , m_grabCopies(makePool(8))
{
    m_grabCopies->setExpiryTimeout(30'000);
    m_previous = currentWork.exchange(this);
}

BackgroundWork::~BackgroundWork()
{
    finish();
    BackgroundWork* self = this;
    currentWork.compare_exchange_strong(self, m_previous);
}

BackgroundWork& BackgroundWork::current()
{
    if (BackgroundWork* work = currentWork.load())
        return *work;
    // Made once and never current, so that the process's own owner, should it come later, is.
    static BackgroundWork* const kept = [] {
        auto* made = new BackgroundWork;
        BackgroundWork* self = made;
        currentWork.compare_exchange_strong(self, nullptr);
        return made;
    }();
    return *kept;
}

QThreadPool& BackgroundWork::pool(Pool pool) const
{
    switch (pool) {
    case Pool::captures:
        return *m_captures;
    case Pool::captureTasks:
        return *m_captureTasks;
    case Pool::grabCopies:
        break;
    }
    return *m_grabCopies;
}

bool BackgroundWork::start(Pool pool, std::function<void()> task)
{
    if (m_ending)
        return false;
    this->pool(pool).start(std::move(task));
    return true;
}

void BackgroundWork::stopTakingWork() { m_ending = true; }

void BackgroundWork::finish()
{
    stopTakingWork();
    // The bodies first: they wait for their tasks and copies, which end with them or soon after.
    for (QThreadPool* each : { m_captures.get(), m_captureTasks.get(), m_grabCopies.get() })
        each->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

}
