#include "editorwindow/BackingStorePrefault.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace pixoranda {

namespace {

// A step of the thread's: far less than the painter takes to fill the window.
constexpr std::uintptr_t bytesAtOnce = 256 * 1024;

}

BackingStorePrefault::BackingStorePrefault(QWidget& window)
{
    window.winId();
    QBackingStore* store = window.backingStore();
    QWindow* handle = window.windowHandle();
    if (!store || !handle)
        return;
    if (store->size() != window.size())
        store->resize(window.size());
    const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
    if (!image || image->isNull())
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(image->constBits()) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(image->constBits()) + std::uintptr_t(image->sizeInBytes());
    try {
        // Populating writes nothing: what the painter writes later is all the pages will hold.
        m_thread = std::thread([this, start, end] {
            for (std::uintptr_t at = start; at < end && !m_stop.load(std::memory_order_relaxed); at += bytesAtOnce)
                madvise(reinterpret_cast<void*>(at), std::min(bytesAtOnce, end - at), MADV_POPULATE_WRITE);
        });
    } catch (const std::system_error&) {
        return; // the painter faults the pages in itself
    }
    handle->installEventFilter(this);
}

BackingStorePrefault::~BackingStorePrefault() { finish(); }

bool BackingStorePrefault::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose) {
        finish();
        watched->removeEventFilter(this);
    }
    return false;
}

void BackingStorePrefault::finish()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

}
