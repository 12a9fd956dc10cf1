#pragma once

namespace eng {

class Engine;

/// A part of the platform plugged into the frame loop (input, physics, rendering, scene changes).
/// Hooks run at fixed points of the frame; see Engine::runFrame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// Start of the frame: poll input and window events.
    virtual void beginFrame(Engine&) {}
    /// One fixed physics step, after the components' physics-step hooks: simulate and report
    /// triggers.
    virtual void physicsStep(Engine&) {}
    /// After the after-frame hooks: draw the frame (and the GUI hooks).
    virtual void render(Engine&) {}
    /// Last thing in a frame, after deferred destroys: apply a requested scene change.
    virtual void endFrame(Engine&) {}
    /// The current scene's objects are about to be destroyed.
    virtual void sceneUnloading(Engine&) {}
    /// A scene has been built and its objects are live.
    virtual void sceneLoaded(Engine&) {}
};

} // namespace eng
