#pragma once
#include "engine/core/color.h"
#include "engine/render/draw_list.h"
#include "engine/render/gui_skin.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

/// The pointer and keyboard as one GUI frame sees them (window pixels, origin top left).
struct GuiInput {
    glm::vec2 pointer{-1.0f, -1.0f};
    /// The pointer went down / is down / came up in this frame.
    bool pointerDown = false;
    bool pointerHeld = false;
    bool pointerUp = false;
    /// Text typed in this frame (UTF-8), and the editing keys pressed.
    std::string typed;
    bool backspace = false;
    bool enter = false;
};

/// What the GUI remembers between frames: the control the pointer went down on and the text area
/// that has the keyboard. Each owner of GUI frames (a render system, a test) keeps its own.
struct GuiState {
    uint32_t active = 0;
    uint32_t focused = 0;
};

/// Where GUI frames take their input from; an engine system that is one (the UI system) serves
/// the render system.
class GuiInputSource {
public:
    virtual ~GuiInputSource() = default;
    virtual GuiInput guiInput() const = 0;
};

/// Immediate-mode drawing for components' onGui hooks: what a hook draws appears over the 3D
/// views and the canvases in this frame only. Works alike in a window and headless (the render
/// system opens the frame around Engine::runGuiHooks); outside a GUI frame the calls do nothing
/// and controls report no clicks.
///
/// Controls are told apart by the order they are drawn in, so a hook draws the same controls in
/// the same order every frame. A button fires when the pointer comes up on it after going down on
/// it; a repeat button reports true in every frame it is held down on; a text area takes the
/// keyboard once clicked (until a click elsewhere) and returns its text as typed. Rectangles inside
/// a window or group are relative to it and clipped to it.
class Gui {
public:
    /// True while a GUI frame is open.
    static bool active();
    /// Size of the window in window pixels (0 x 0 outside a GUI frame).
    static glm::ivec2 screenSize();

    /// A text in a rectangle.
    static void label(const PixelRect& rect, std::string_view text, float sizePx, Color color = {},
                      TextAlign horizontal = TextAlign::Start, TextAlign vertical = TextAlign::Start);
    static void label(const PixelRect& rect, std::string_view text, const GuiStyle& style);
    /// A filled rectangle.
    static void box(const PixelRect& rect, Color color, float cornerRadius = 0.0f);
    /// A box with a text, in a style.
    static void box(const PixelRect& rect, std::string_view text, const GuiStyle& style);
    /// True in the frame the button is clicked.
    static bool button(const PixelRect& rect, std::string_view text, const GuiStyle& style);
    static bool button(const PixelRect& rect, std::string_view text) {
        return button(rect, text, skin().button);
    }
    /// True in every frame the button is held down.
    static bool repeatButton(const PixelRect& rect, std::string_view text, const GuiStyle& style);
    static bool repeatButton(const PixelRect& rect, std::string_view text) {
        return repeatButton(rect, text, skin().button);
    }
    /// An editable multi-line text; returns the text with this frame's typing applied.
    static std::string textArea(const PixelRect& rect, std::string_view text, const GuiStyle& style);
    static std::string textArea(const PixelRect& rect, std::string_view text) {
        return textArea(rect, text, skin().textArea);
    }
    /// A window with a title bar: draws it, runs `contents` (given `id`) with rectangles relative to
    /// the window, and returns the window's rectangle.
    static PixelRect window(int id, const PixelRect& rect, const std::function<void(int)>& contents,
                            std::string_view title, const GuiStyle& style);
    static PixelRect window(int id, const PixelRect& rect, const std::function<void(int)>& contents,
                            std::string_view title) {
        return window(id, rect, contents, title, skin().window);
    }
    /// Makes the following rectangles relative to `rect` and clips them to it, until endGroup.
    static void beginGroup(const PixelRect& rect);
    static void endGroup();

    /// The skin the controls use without a style of their own: the default, or setSkin's until the
    /// frame ends.
    static const GuiSkin& skin();
    static void setSkin(const GuiSkin* skin);

    /// Opens a GUI frame drawing into `list` (the render system does this); `state` carries what the
    /// GUI remembers to the next frame.
    static void beginFrame(DrawList& list, glm::ivec2 screenSize, const GuiInput& input = {},
                           GuiState* state = nullptr);
    static void endFrame();
};

} // namespace eng
