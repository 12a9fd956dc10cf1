#pragma once

namespace eng {

struct DrawList;
class RenderSystem;

/// Draws on the screen over the 3D scene and hands its part of each frame to the render system: the
/// UI's canvases and the mini-map icons. The render system asks every engine system that is one,
/// in the order of the engine's systems, after the scene's part of the draw list (cameras
/// included) and before the components' GUI hooks.
class ScreenLayer {
public:
    virtual ~ScreenLayer() = default;
    /// Appends this frame's screen items to `list`, for the render system's renderer and window
    /// (RenderSystem::drawnWorldMatrix tells where an object is drawn).
    virtual void appendScreenItems(RenderSystem& render, DrawList& list) = 0;
    /// True when this layer draws the mini-map markers that have an icon as sprites; the render
    /// system then leaves them out of the 3D mini-map layer.
    virtual bool drawsMiniMapIcons() const { return false; }
};

} // namespace eng
