#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/active_list.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_layers.h"

#include <glm/glm.hpp>
#include <optional>

namespace eng {

/// What a camera clears in its viewport before drawing.
enum class CameraClear {
    SolidColor = 0, ///< colour and depth (the background colour)
    DepthOnly = 1,  ///< draws over what earlier cameras drew
    Nothing = 2,
};

/// A view of the scene from its object, looking along the object's forward (+Z) axis with its up
/// (+Y) axis up. Every enabled camera on an active object draws, in ascending `depth` (ties by
/// creation), each into its own viewport; so the camera with the highest depth draws over the
/// others (a parking view, a mini-map in a corner).
///
/// Fields: `fov` (vertical, degrees), `near`, `far` (metres), `viewport` (x, y, width, height in
/// 0..1 of the window, origin at the top left), `depth`, `clearFlags` (CameraClear), `background`,
/// `cullingMask` (layer bits it draws; see render_layers.h).
class Camera : public Component {
public:
    float fovDegrees = 60.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};
    int depth = 0;
    CameraClear clearFlags = CameraClear::SolidColor;
    Color background{0.55f, 0.75f, 0.95f, 1.0f};
    uint32_t cullingMask = layers::kMainViewMask;

    /// The first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* main();
    /// Tag of the main camera.
    static constexpr const char* kMainCameraTag = "MainCamera";

    /// The viewport in window pixels for a window size; full-window viewports come out whole.
    PixelRect pixelRect(glm::ivec2 windowSize) const;
    /// True when the viewport covers the whole window.
    bool coversWindow() const;
    /// The renderer's view for a window size, seen from `world` (the camera object's drawn pose; by
    /// default its transform).
    CameraView view(glm::ivec2 windowSize, const glm::mat4& world) const;
    CameraView view(glm::ivec2 windowSize) const;
    /// Window pixel (origin top left) of a world point, with the distance in front of the camera as
    /// z; nullopt when the point is behind the camera.
    std::optional<glm::vec3> worldToScreenPoint(const glm::vec3& world, glm::ivec2 windowSize) const;

    void onEnabled() override;
    void onDisabled() override;
    ~Camera() override;

    static void describe(TypeBuilder<Camera>& t);

private:
    template <typename>
    friend class ActiveList;
    const Engine* m_listedIn = nullptr;
    int m_activeSlot = -1;
};

/// View matrix of an object's world matrix (scale ignored): looking along its +Z with its +Y up.
glm::mat4 viewMatrixOf(const glm::mat4& world);

} // namespace eng
