/*
 * Passes control between nested routines: one that ends resumes the caller awaiting it, and one
 * without a caller marks the shared RoutineState finished.
 */
#include "engine/core/routine.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <exception>

namespace eng {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        // The caller becomes the leaf before it runs, so the state no longer points at this ended
        // coroutine.
        p.state->leaf = p.continuation;
        return p.continuation;
    }
    p.state->finished = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    std::string what;
    try {
        // Rethrows the exception being handled, so that the handlers below can sort it by type.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an unknown exception";
    }
    if (state) {
        state->error = std::move(what); // the engine reports it with the routine's owner
    } else {
        logError("A routine failed: {}", what);
    }
}

namespace detail {
uint64_t currentFrame() {
    Engine* e = Engine::current();
    return e ? e->time().frameCount() : 0;
}
double currentTime(Clock clock) {
    Engine* e = Engine::current();
    if (!e) {
        return 0;
    }
    return clock == Clock::Game ? e->time().time() : e->time().unscaledTime();
}
} // namespace detail

} // namespace eng
