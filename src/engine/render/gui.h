#pragma once
#include "engine/core/color.h"
#include "engine/render/draw_list.h"

#include <glm/glm.hpp>
#include <string_view>

namespace eng {

/// Immediate-mode drawing for components' onGui hooks: what a hook draws appears over the 3D
/// views and the canvases in this frame only. Works alike in a window and headless (the render
/// system opens the frame around Engine::runGuiHooks); outside a GUI frame the calls do nothing.
class Gui {
public:
    /// True while a GUI frame is open.
    static bool active();
    /// Size of the window in window pixels (0 x 0 outside a GUI frame).
    static glm::ivec2 screenSize();
    /// A text in a rectangle (window pixels, origin top left).
    static void label(const PixelRect& rect, std::string_view text, float sizePx, Color color = {},
                      TextAlign horizontal = TextAlign::Start, TextAlign vertical = TextAlign::Start);
    /// A filled rectangle.
    static void box(const PixelRect& rect, Color color, float cornerRadius = 0.0f);

    /// Opens a GUI frame drawing into `list` (the render system does this).
    static void beginFrame(DrawList& list, glm::ivec2 screenSize);
    static void endFrame();
};

} // namespace eng
