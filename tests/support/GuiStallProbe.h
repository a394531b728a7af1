#pragma once
// How a freeze shows from inside: the longest the GUI thread went without running a 1 ms timer
// while the probe lives. Read it right after the event loop turned.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace pixoranda::test {

class GuiStallProbe final {
public:
    GuiStallProbe()
    {
        m_sinceTick.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
        m_timer.start(1);
    }

    qint64 longestMs() const { return std::max(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

}
