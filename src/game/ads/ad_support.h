#pragma once
#include "engine/core/log.h"

#include <algorithm>
#include <exception>
#include <string>

namespace eng {
class AdSandbox;
class Engine;
} // namespace eng

namespace game {

/// Runs `body`, catching any error and logging `prefix` followed by its text, so a failing ad library
/// never takes the game down.
template <typename F>
void adGuarded(const char* prefix, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        eng::logInfo("{} {}", prefix, e.what());
    } catch (...) {
        eng::logInfo("{} unknown error", prefix);
    }
}

/// The ad networks of the running engine, or null when no engine runs or it has none.
eng::AdSandbox* currentAdSandbox();

/// Delay before the next retry of a failed ad load: 1 s, doubling each time, at most 60 s; a load
/// that succeeds starts again at 1 s.
class RetryBackoff {
public:
    static constexpr double kFirstSeconds = 1.0;
    static constexpr double kMaxSeconds = 60.0;
    /// The delay to wait now; the following one doubles.
    double next() {
        double d = m_delaySeconds;
        m_delaySeconds = std::min(m_delaySeconds * 2.0, kMaxSeconds);
        return d;
    }
    double peek() const { return m_delaySeconds; }
    void reset() { m_delaySeconds = kFirstSeconds; }

private:
    double m_delaySeconds = kFirstSeconds;
};

} // namespace game
