#pragma once
#include "platform/Clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace pixoranda {

// The clock of tests: time stands still until `advance` moves it, running each call that falls due
// on the way, in the order of their times (and of scheduling, for equal times).
class ManualClock final : public Clock {
public:
    ManualClock();

    TimePoint now() const override { return m_state->now; }
    Call after(Duration delay, std::function<void()> action) override;

    void advance(Duration step);
    // Calls scheduled and neither run nor cancelled.
    int pendingCalls() const { return int(m_state->calls.size()); }

private:
    struct State {
        TimePoint now;
        std::uint64_t nextOrder = 0;
        std::map<std::pair<TimePoint, std::uint64_t>, std::function<void()>> calls;
    };
    // Shared with the calls handed out, so one that outlives the clock cancels nothing.
    std::shared_ptr<State> m_state;
};

}
