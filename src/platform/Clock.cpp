#include "platform/Clock.h"

#include <QTimer>

namespace pixoranda {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    Call after(Duration delay, std::function<void()> action) override
    {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(action));
        timer->start(std::chrono::ceil<std::chrono::milliseconds>(delay));
        // The call may be cancelled from inside its own action: the timer goes once control is
        // back in the event loop.
        return Call([timer] {
            timer->stop();
            timer->deleteLater();
        });
    }
};

}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

}
