#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pixoranda {

// A coroutine that starts at once and runs to its end in steps, each resumed by whatever it
// awaited (a timer, a finished capture, a walk's result); its frame frees itself at the end. The
// browser capture's run reads as its steps this way while the GUI thread stays free between them.
struct DetachedTask {
    struct promise_type {
        DetachedTask get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
};

// Awaits an operation that reports once through a callback: `start` is handed the function to
// call with the value. A callback made before `start` returns continues without suspending, so a
// chain of immediate answers (a test's clock) does not nest.
// Await a named awaiter (`auto shot = run->shoot(); co_await shot;`), never a temporary one:
// GCC 12 destroys the captures of an awaiter made inside the co_await expression twice.
template <typename T>
class CallbackAwaiter {
public:
    explicit CallbackAwaiter(std::function<void(std::function<void(T)>)> start) : m_start(std::move(start)) { }

    bool await_ready() const { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        m_start([state = m_state](T value) {
            state->value = std::move(value);
            if (state->suspended)
                state->handle.resume();
        });
        if (m_state->value)
            return false;
        m_state->suspended = true;
        return true;
    }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        bool suspended = false;
    };
    std::function<void(std::function<void(T)>)> m_start;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A callback without a value.
struct Done { };

}
