#pragma once
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace pixoranda {

// The pools of the work the application hands off the GUI thread that uses the display, the
// accessibility bus or the application object (capture bodies, their walks and measurements, the
// grab's strip copies), and the quit's end of all of it. One object owns them, made by whoever
// owns the application object (the executable's main, a test's or a benchmark's) right after it,
// so that it ends before the display connection goes: pools kept by a static went on grabbing
// while the application object closed the connection under them.
//
// The quit ends it in two steps. `stopTakingWork` refuses new work and tells what is under way to
// end early (`isEnding`: a capture not yet at the screen gives up, a walk is cut short); `finish`
// waits for every pool, Qt's global one too (picture loaders, clipboard renders, saves), so that
// nothing of it runs or posts to the application object once that begins to go. A task refused
// is not run: its caller answers as work cut short by the quit would.
class BackgroundWork final {
public:
    enum class Pool {
        captures,     // capture bodies; each waits for its tasks
        captureTasks, // walks and measurements, which never wait for other work
        grabCopies,   // a grab's strip copies, which the grab waits for
    };

    // The current one until it goes (the one before it is current again then).
    BackgroundWork();
    ~BackgroundWork(); // finishes
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The one the process made. A program that made none (a fixture) gets one on first use, which
    // lasts as long as the process: such a program has no ordered quit.
    static BackgroundWork& current();

    // Queues the task; false, and the task is dropped unrun, once the quit stopped taking work.
    bool start(Pool pool, std::function<void()> task);
    bool isEnding() const { return m_ending.load(); }

    // The quit's steps, each returning when it is done; later calls do nothing more.
    void stopTakingWork();
    void finish();

private:
    QThreadPool& pool(Pool pool) const;

    BackgroundWork* m_previous = nullptr;
    std::atomic<bool> m_ending = false;
    // Last: they end before anything their tasks could reach here.
    std::unique_ptr<QThreadPool> m_captures;
    std::unique_ptr<QThreadPool> m_captureTasks;
    std::unique_ptr<QThreadPool> m_grabCopies;
};

}
