#pragma once
#include <chrono>
#include <functional>
#include <utility>

namespace pixoranda {

// Monotonic time and delayed calls on the GUI thread. Rules that depend on how long ago something
// happened (a notice that fades, edits merged when they come quickly) read this clock, so a change
// of the wall clock neither merges nor splits anything, and tests step time by hand (ManualClock).
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // A call made by `after`. It is cancelled when cancelled explicitly or destroyed, so a call
    // kept by its owner never outlives it. Move-only.
    class Call final {
    public:
        Call() = default;
        explicit Call(std::function<void()> cancel) : m_cancel(std::move(cancel)) { }
        Call(Call&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) { }
        Call& operator=(Call&& other) noexcept
        {
            if (this != &other) {
                cancel();
                m_cancel = std::exchange(other.m_cancel, {});
            }
            return *this;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call() { cancel(); }

        void cancel()
        {
            if (auto cancel = std::exchange(m_cancel, {}))
                cancel();
        }

    private:
        std::function<void()> m_cancel;
    };

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Runs `action` once on the GUI thread after `delay`, unless the returned call is gone first.
    [[nodiscard]] virtual Call after(Duration delay, std::function<void()> action) = 0;

    // The steady clock, with calls delivered by the GUI thread's event loop.
    static Clock& system();
};

}
