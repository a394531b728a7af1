#include "mobile/PolledWait.h"

#include <memory>

namespace pixoranda {

namespace {

struct Poll {
    RunClock clock;
    std::function<void(std::function<void(bool)>)> look;
    std::function<void(bool)> done;
    double deadline;
    double interval;
};

void look(const std::shared_ptr<Poll>& poll)
{
    const bool last = poll->clock.now() >= poll->deadline;
    poll->look([poll, last](bool held) {
        if (held || last) {
            poll->done(held);
            return;
        }
        poll->clock.after(poll->interval, [poll] { look(poll); });
    });
}

}

void pollUntilAnswered(const RunClock& clock, std::function<void(std::function<void(bool)> answer)> look, double limit,
                       std::function<void(bool held)> done, double interval)
{
    pixoranda::look(std::make_shared<Poll>(Poll { clock, std::move(look), std::move(done), clock.now() + limit, interval }));
}

void pollUntil(const RunClock& clock, std::function<bool()> condition, double limit, std::function<void(bool held)> done,
               double interval)
{
    pollUntilAnswered(clock, [condition = std::move(condition)](std::function<void(bool)> answer) { answer(condition()); }, limit,
        std::move(done), interval);
}

}
