#pragma once
// How a freeze shows from inside: the longest the GUI thread went without running a 1 ms timer
// while the probe lives. Read it right after the event loop turned.
//
// What the thread did in its longest gap comes from the kernel's count of it
// (/proc/thread-self/schedstat, read at every tick: time on a CPU, time ready but waiting for one).
// A gap is the thread working, waiting for a CPU or blocked; on a loaded machine the last two
// belong to the machine, so a test of what the code does on the GUI thread looks at the work.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pixoranda::test {

class GuiStallProbe final {
public:
    GuiStallProbe()
    {
        m_last = read();
        m_sinceTick.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(1);
    }
    ~GuiStallProbe()
    {
        if (m_stats >= 0)
            ::close(m_stats);
    }
    GuiStallProbe(const GuiStallProbe&) = delete;
    GuiStallProbe& operator=(const GuiStallProbe&) = delete;

    qint64 longestMs() const { return std::max(m_longest, m_sinceTick.elapsed()); }
    // Of the longest gap between two ticks, the time the thread was ready but had no CPU.
    double longestWaitingMs() const { return m_longestWaiting; }
    // The most CPU time the thread spent within one gap: work done on the GUI thread in one go.
    double longestWorkMs() const { return m_longestWork; }
    // The longest gap less the time the thread only waited for a CPU in it: work or blocking calls
    // on the thread, not a loaded machine.
    double longestNotWaitingMs() const { return m_longestNotWaiting; }

private:
    struct Times {
        double running = 0;
        double waiting = 0;
    };

    void tick()
    {
        const Times now = read();
        const qint64 gap = m_sinceTick.restart();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestWaiting = now.waiting - m_last.waiting;
        }
        m_longestWork = std::max(m_longestWork, now.running - m_last.running);
        m_longestNotWaiting = std::max(m_longestNotWaiting, double(gap) - (now.waiting - m_last.waiting));
        m_last = now;
    }
    Times read() const
    {
        char text[128] = {};
        if (m_stats < 0 || ::pread(m_stats, text, sizeof text - 1, 0) <= 0)
            return {};
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
            return {};
        return { double(running) / 1e6, double(waiting) / 1e6 };
    }

    // The GUI thread's own statistics: the probe is made there.
    int m_stats = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    Times m_last;
    qint64 m_longest = 0;
    double m_longestWaiting = 0;
    double m_longestWork = 0;
    double m_longestNotWaiting = 0;
};

}
