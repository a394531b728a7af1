/*
 * Keeps scheduled calls in a map sorted by due time and then by a running number, so the next one
 * to run is the first entry.
 */
#include "platform/ManualClock.h"

namespace pixoranda {

ManualClock::ManualClock()
    : m_state(std::make_shared<State>())
{
}

Clock::Call ManualClock::after(Duration delay, std::function<void()> action)
{
    const auto key = std::pair(m_state->now + std::max(delay, Duration::zero()), m_state->nextOrder++);
    m_state->calls.emplace(key, std::move(action));
    return Call([weak = std::weak_ptr<State>(m_state), key] {
        if (const auto state = weak.lock())
            state->calls.erase(key);
    });
}

void ManualClock::advance(Duration step)
{
    const TimePoint end = m_state->now + std::max(step, Duration::zero());
    while (!m_state->calls.empty() && m_state->calls.begin()->first.first <= end) {
        // Taken out of the map before it runs, so the action may schedule or cancel calls; one it
        // schedules with no delay still runs in this advance.
        auto due = m_state->calls.extract(m_state->calls.begin());
        m_state->now = due.key().first;
        due.mapped()();
    }
    m_state->now = end;
}

}
