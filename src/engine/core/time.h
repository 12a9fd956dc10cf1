#pragma once
#include <cstdint>

namespace eng {

/// The engine's clocks. Game time advances by the frame time times the time scale, but never by more
/// than the frame's physics steps simulate (at most five 0.02 s steps), so it is the world's time
/// whatever the frame rate; unscaled time advances by the frame time alone. Inside a physics step,
/// deltaTime() is the fixed step.
class Time {
public:
    static constexpr double kFixedStepSeconds = 0.02;

    double deltaTime() const { return m_inPhysicsStep ? kFixedStepSeconds : m_deltaTime; }
    double unscaledDeltaTime() const { return m_unscaledDeltaTime; }
    double time() const { return m_time; }
    double unscaledTime() const { return m_unscaledTime; }
    double timeScale() const { return m_timeScale; }
    void setTimeScale(double scale) { m_timeScale = scale < 0 ? 0 : scale; }
    /// While held, game time stands still from the next frame on (a scaled frame time of 0) without
    /// touching the time scale; unscaled time goes on. Full-screen ads hold it while they are up.
    void setGameTimeHeld(bool held) { m_gameTimeHeld = held; }
    bool gameTimeHeld() const { return m_gameTimeHeld; }
    uint64_t frameCount() const { return m_frameCount; }
    int64_t physicsTicks() const { return m_physicsTicks; }
    double fixedDeltaTime() const { return kFixedStepSeconds; }
    bool inPhysicsStep() const { return m_inPhysicsStep; }
    /// True when frame times are the wall clock's (a window); false for a fixed frame step (headless
    /// runs, tests), where the clocks are simulated. Work on other threads that is due by the clocks
    /// (a background scene parse, an ad answer) never holds up a real-time frame and turns up at a
    /// later frame when late; a fixed-step frame waits for it instead, so such a run repeats exactly.
    bool realTime() const { return m_realTime; }
    void setRealTime(bool realTime) { m_realTime = realTime; }
    /// Interpolation factor between the last two physics steps, for rendering.
    double physicsAlpha() const { return m_accumulator / kFixedStepSeconds; }

private:
    friend class Engine;
    double m_deltaTime = 0;
    double m_unscaledDeltaTime = 0;
    double m_time = 0;
    double m_unscaledTime = 0;
    double m_timeScale = 1;
    double m_accumulator = 0;
    uint64_t m_frameCount = 0;
    int64_t m_physicsTicks = 0;
    bool m_inPhysicsStep = false;
    bool m_gameTimeHeld = false;
    bool m_realTime = false;
};

} // namespace eng
