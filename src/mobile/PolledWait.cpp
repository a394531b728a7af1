#include "mobile/PolledWait.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <memory>

namespace pixoranda {

namespace {

struct Poll {
    std::function<bool()> condition;
    std::function<void(bool)> done;
    QDeadlineTimer deadline;
    std::chrono::milliseconds interval;
};

void look(QObject* context, const std::shared_ptr<Poll>& poll)
{
    const bool last = poll->deadline.hasExpired();
    if (poll->condition()) {
        poll->done(true);
        return;
    }
    if (last) {
        poll->done(false);
        return;
    }
    QTimer::singleShot(poll->interval, context, [context, poll] { look(context, poll); });
}

}

void pollUntil(QObject* context, std::function<bool()> condition, std::chrono::milliseconds limit,
               std::function<void(bool held)> done, std::chrono::milliseconds interval)
{
    auto poll = std::make_shared<Poll>(Poll { std::move(condition), std::move(done), QDeadlineTimer(limit), interval });
    look(context, poll);
}

}
