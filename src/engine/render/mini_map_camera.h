#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/render_layers.h"

#include <glm/glm.hpp>

namespace eng {

class Camera;

/// A mini-map: drives the Camera on its object (adding one when there is none) to look straight
/// down on its target from `altitude` metres with a narrow field of view (almost orthographic), in
/// a corner `viewport` (0..1 of the window, origin top left), drawing only the mini-map layer and
/// the ground (layers::kMiniMapViewMask) over the main view. With `rotateWithTarget` the map turns
/// so the target's heading points up; otherwise north (+Z) is up.
class MiniMapCamera : public Component {
public:
    ObjectRef target;
    float altitude = 120.0f;
    float fovDegrees = 40.0f;
    glm::vec4 viewport{0.76f, 0.02f, 0.22f, 0.3f};
    int depth = 50;
    bool rotateWithTarget = true;
    Color background{0.2f, 0.22f, 0.25f, 1.0f};
    uint32_t cullingMask = layers::kMiniMapViewMask;

    /// Metres of ground the map shows across its height.
    float visibleSpanMeters() const;

    void onCreated() override;
    void onLateUpdate() override;
    static void describe(TypeBuilder<MiniMapCamera>& t);

private:
    /// Applies the settings to the camera and places it over the target.
    void apply();
    Camera* m_camera = nullptr;
};

} // namespace eng
