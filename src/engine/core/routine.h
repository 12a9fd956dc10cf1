#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace eng {

/// Which clock a wait counts on: game time (slowed or stopped by the time scale) or unscaled time.
enum class Clock { Game, Unscaled };

/// What a suspended routine is waiting for. Shared by a routine and every routine it awaits.
struct RoutineState {
    enum class Wait { None, Seconds, NextFrame, EndOfFrame, Until };
    Wait wait = Wait::None;
    Clock clock = Clock::Game;
    double wakeTime = 0;
    uint64_t suspendFrame = 0;
    std::function<bool()> predicate;
    std::coroutine_handle<> leaf; // the innermost coroutine to resume
    bool finished = false;
    std::string error; // what a failed routine threw, for the engine to report with its owner
};

using RoutineId = uint64_t;

/// A routine: a C++20 coroutine run by the engine on the main loop. Start it with
/// Component::startRoutine; inside, co_await wait(s), nextFrame(), endOfFrame(), until(pred), or
/// another Routine (which then runs to its end before the caller continues).
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    // Awaiting a routine runs it to its end first.
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
        m_handle.promise().state = parent.promise().state;
        m_handle.promise().continuation = parent;
        parent.promise().state->leaf = m_handle;
        return m_handle;
    }
    void await_resume() const noexcept {}

    Handle release() { return std::exchange(m_handle, {}); }
    bool valid() const { return static_cast<bool>(m_handle); }

private:
    void reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

namespace detail {
uint64_t currentFrame();
double currentTime(Clock clock);

struct WaitAwaiter {
    RoutineState::Wait kind;
    double seconds = 0;
    Clock clock = Clock::Game;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        RoutineState* s = h.promise().state;
        s->leaf = h;
        s->wait = kind;
        s->clock = clock;
        s->suspendFrame = currentFrame();
        s->wakeTime = currentTime(clock) + seconds;
        s->predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};
} // namespace detail

/// Waits `seconds` on the given clock; always resumes on a later frame, even for 0.
inline detail::WaitAwaiter wait(double seconds, Clock clock = Clock::Game) {
    return {RoutineState::Wait::Seconds, seconds, clock, {}};
}
inline detail::WaitAwaiter waitUnscaled(double seconds) {
    return wait(seconds, Clock::Unscaled);
}
/// Resumes in the next frame's routine phase.
inline detail::WaitAwaiter nextFrame() {
    return {RoutineState::Wait::NextFrame, 0, Clock::Game, {}};
}
/// Resumes at the end of the current frame, after rendering.
inline detail::WaitAwaiter endOfFrame() {
    return {RoutineState::Wait::EndOfFrame, 0, Clock::Game, {}};
}
/// Resumes in the first routine phase (from the next frame on) in which predicate() is true.
inline detail::WaitAwaiter until(std::function<bool()> predicate) {
    return {RoutineState::Wait::Until, 0, Clock::Game, std::move(predicate)};
}

} // namespace eng
