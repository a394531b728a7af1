#pragma once
// How a freeze shows from inside a benchmark: the longest the GUI thread went without running a
// 1 ms timer while the object lives, and how much of that gap the thread only waited for a
// processor (the kernel's run-queue delay), to tell a loaded machine from work on the thread.
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pixoranda::bench {

class MainThreadStall final {
public:
    MainThreadStall()
    {
        m_waitedBefore = runQueueWaitMs();
        m_sinceTick.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = double(m_sinceTick.nsecsElapsed()) / 1e6;
            const double waited = runQueueWaitMs();
            if (gap > m_longest) {
                m_longest = gap;
                m_longestWaiting = waited - m_waitedBefore;
            }
            m_waitedBefore = waited;
            m_sinceTick.restart();
        });
        m_timer.start(1);
    }

    double longestMs() const { return m_longest; }
    double longestWaitingForACpuMs() const { return m_longestWaiting; }

    // Read at every tick: the file stays open, so a look costs one read.
    static double runQueueWaitMs()
    {
        static const int stats = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        char text[128] = {};
        if (stats < 0 || ::pread(stats, text, sizeof text - 1, 0) <= 0)
            return 0;
        unsigned long long running = 0, waiting = 0;
        return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? double(waiting) / 1e6 : 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_waitedBefore = 0;
    double m_longest = 0;
    double m_longestWaiting = 0;
};

}
