#pragma once
// A window's first paint writes every pixel of its backing store: shared memory, new for each
// window, that the painter would otherwise fault in page by page, a few milliseconds for a large
// window. Made before the window is shown, the store has its pages made present on a thread of its
// own while the window is laid out and mapped.
#include <QObject>

#include <atomic>
#include <thread>

class QWidget;

namespace pixoranda {

class BackingStorePrefault final : public QObject {
public:
    // Creates the top-level window's native window and backing store, sized as the window is, and
    // starts on the store's pages. Nothing is started when the platform gives no image to paint on.
    explicit BackingStorePrefault(QWidget& window);
    // Stops the thread: the window and its store must outlive this.
    ~BackingStorePrefault() override;

protected:
    // The window's first exposure stops the thread, waiting at most for the few pages it is making
    // present then, so that the painter never faults pages the thread is working on and never
    // waits for a thread that a busy machine has left unscheduled: the painter faults in the rest.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

}
