#pragma once
#include "engine/core/color.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <variant>
#include <vector>

namespace eng {

/// Identifies a mesh registered with a renderer; 0 is "none".
using MeshId = uint32_t;
/// Identifies a sprite registered with a renderer; 0 is "none" (a plain coloured shape).
using SpriteId = uint32_t;
/// Identifies a texture of 3D meshes registered with a renderer; 0 is "none" (plain white).
using TextureId = uint32_t;

/// Rectangle in window pixels, origin at the top left, y down.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const PixelRect&) const = default;
};

/// One view of the 3D scene. Cameras draw in ascending `order`.
struct CameraView {
    glm::mat4 view{1.0f};
    float fovYDegrees = 60.0f;
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    /// Where the camera draws, in window pixels; an empty rectangle means the whole window.
    PixelRect viewport;
    bool clearColor = true;
    bool clearDepth = true;
    Color background{0.55f, 0.75f, 0.95f, 1.0f};
    int order = 0;
    /// Instances are drawn only when (instance.layer & layerMask) != 0.
    uint32_t layerMask = 0xffffffffu;
};

/// Sun-like light shining along `direction` (from the light towards the scene).
struct DirectionalLight {
    glm::vec3 direction{-0.4f, -1.0f, -0.3f};
    Color color{0.7f, 0.68f, 0.62f, 1.0f};
    Color ambient{0.58f, 0.6f, 0.66f, 1.0f};
};

/// Linear distance fog from the camera.
struct Fog {
    bool enabled = false;
    Color color{0.7f, 0.8f, 0.9f, 1.0f};
    float startDistance = 80.0f;
    float endDistance = 300.0f;
};

/// A mesh placed in the world. A textured instance multiplies the texture with its colour; a
/// transparent one is blended over what is drawn before it, after every opaque instance.
struct MeshInstance {
    MeshId mesh = 0;
    glm::mat4 model{1.0f};
    Color color{};
    uint32_t layer = 1;
    TextureId texture = 0;
    bool transparent = false;
};

enum class FillMode { None, Horizontal, Vertical, Radial };
enum class TextAlign { Start, Center, End };

/// A filled rectangle with rounded corners, optionally showing a sprite tinted by `color`.
struct UiRect {
    PixelRect rect;
    Color color{};
    float cornerRadius = 0.0f;
    SpriteId sprite = 0;
    /// Turn around the rectangle's centre, clockwise on screen.
    float rotationDegrees = 0.0f;
    FillMode fillMode = FillMode::None;
    /// Visible part, 0 to 1.
    float fillAmount = 1.0f;
    /// Horizontal: 0 from the left, 1 from the right. Vertical: 0 from the bottom, 1 from the top.
    /// Radial: the start angle, 0 top, 1 right, 2 bottom, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
};

/// A text laid out inside a rectangle.
struct UiText {
    PixelRect rect;
    std::string text; ///< UTF-8
    float sizePx = 16.0f;
    Color color{};
    TextAlign horizontal = TextAlign::Start;
    TextAlign vertical = TextAlign::Start;
    /// Breaks lines at spaces to fit the rectangle's width.
    bool wrap = false;
};

/// Restricts the following 2D items to a rectangle, or lifts the restriction.
struct UiClip {
    bool enabled = false;
    PixelRect rect;
};

using UiItem = std::variant<UiRect, UiText, UiClip>;

/// Everything one frame asks the renderer to draw. The engine fills it every frame.
struct DrawList {
    std::vector<CameraView> cameras;
    DirectionalLight light;
    Fog fog;
    std::vector<MeshInstance> instances;
    /// 2D items drawn over the 3D views, in this order.
    std::vector<UiItem> ui;
    /// Used when there is no camera.
    Color background{0.0f, 0.0f, 0.0f, 1.0f};

    void clear() {
        cameras.clear();
        instances.clear();
        ui.clear();
    }
    void addRect(const UiRect& r) { ui.emplace_back(r); }
    void addText(const UiText& t) { ui.emplace_back(t); }
    void setClip(const PixelRect& r) { ui.emplace_back(UiClip{true, r}); }
    void clearClip() { ui.emplace_back(UiClip{false, {}}); }
};

} // namespace eng
