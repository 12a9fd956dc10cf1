#pragma once
#include "engine/core/engine_system.h"
#include "engine/input/input.h"

#include <functional>

namespace eng {

class Engine;

/// Source of input events: a window system, or nothing (headless).
class InputBackend {
public:
    virtual ~InputBackend() = default;
    /// Moves every event that arrived since the last call into `input` (keys, touches, pad, sensor,
    /// window events). Called once per frame, before the frame's state is published.
    virtual void poll(Input& input) = 0;
};

/// The headless back end: no events; tests and the automation console inject them into Input.
class NullInputBackend : public InputBackend {
public:
    void poll(Input&) override {}
};

/// Plugs Input into the frame: at the start of each frame it polls the back end, publishes the
/// frame's input state and forwards window events to the engine (quit request, focus, minimise as
/// application pause, window size). F11 or Alt+Enter calls the full-screen toggle.
class InputSystem : public EngineSystem {
public:
    /// Without a back end (or with null) nothing is polled; injected events still work.
    explicit InputSystem(InputBackend* backend = nullptr);

    Input& input() { return m_input; }
    const Input& input() const { return m_input; }
    void setBackend(InputBackend* backend) { m_backend = backend; }
    /// What F11 and Alt+Enter do; the owner of the window sets it.
    void setFullscreenToggle(std::function<void()> toggle) { m_fullscreenToggle = std::move(toggle); }

    /// The input of the engine's InputSystem, or an idle Input that never changes when there is
    /// none (components may then read it safely).
    static const Input& of(const Engine& engine);
    /// The engine's InputSystem, or null.
    static InputSystem* find(const Engine& engine);

    void beginFrame(Engine& engine) override;

private:
    void forwardWindowEvents(Engine& engine);

    Input m_input;
    InputBackend* m_backend = nullptr;
    std::function<void()> m_fullscreenToggle;
    bool m_focused = true;
    bool m_paused = false;
};

} // namespace eng
