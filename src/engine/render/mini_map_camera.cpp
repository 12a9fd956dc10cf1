/*
 * Drives the Camera on the same object as a top-down map view, copying the settings to it on
 * creation and again in every late update. Placement follows the target's drawn pose, so it also
 * depends on the render system when there is one.
 */
#include "engine/render/mini_map_camera.h"

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace eng {

float MiniMapCamera::visibleSpanMeters() const {
    // The view cone's height at distance `altitude`: 120 m at 40 degrees gives 2 * 120 * tan(20°),
    // about 87 m.
    return 2.0f * altitude * std::tan(glm::radians(fovDegrees) * 0.5f);
}

void MiniMapCamera::onCreated() {
    m_camera = getComponent<Camera>();
    if (!m_camera) {
        m_camera = gameObject().addComponent<Camera>();
    }
    apply();
}

void MiniMapCamera::onLateUpdate() {
    apply();
}

void MiniMapCamera::apply() {
    Camera* cam = getComponent<Camera>(); // re-read: the camera may have been removed
    if (!cam) {
        return;
    }
    cam->fovDegrees = fovDegrees;
    // The clip planes scale with the height: 120 m gives 6 m and 290 m, which leaves 170 m of
    // depth below the target's origin.
    cam->nearClip = std::max(altitude * 0.05f, 0.1f);
    cam->farClip = altitude * 2.0f + 50.0f;
    cam->viewport = viewport;
    cam->depth = depth;
    cam->clearFlags = CameraClear::SolidColor;
    cam->background = background;
    cam->cullingMask = cullingMask;

    GameObject* t = target.get();
    // Without a target the camera settings above still apply, but the object stays where it is.
    if (!t) {
        return;
    }
    glm::mat4 world = t->transform().localToWorld();
    if (RenderSystem* rs = engine().findSystem<RenderSystem>()) {
        // Markers are placed by the same drawn matrix, so the target's mark stays centred on the
        // map.
        world = rs->drawnWorldMatrix(*t);
    }
    const glm::vec3 p(world[3]);
    glm::vec3 up(0, 0, 1);
    if (rotateWithTarget) {
        glm::vec3 f(world[2]);
        f.y = 0.0f;
        // A target facing straight up or down has no heading once flattened; normalizing it would
        // divide by zero, so north stays up.
        if (glm::length(f) > 1e-4f) {
            up = glm::normalize(f);
        }
    }
    // Looking down -Y with `up` at the top of the map: the columns are the camera's x, y, z axes.
    const glm::vec3 forward(0, -1, 0);
    // The operand order matters: up (0, 0, 1) gives x = (1, 0, 0), a right-handed basis that
    // quat_cast can convert. Swapped, the matrix would be a mirror image.
    const glm::vec3 x = glm::cross(up, forward);
    transform().setPosition(p + glm::vec3(0, altitude, 0));
    transform().setRotation(glm::quat_cast(glm::mat3(x, up, forward)));
}

void MiniMapCamera::describe(TypeBuilder<MiniMapCamera>& t) {
    t.name("MiniMapCamera")
        .field("target", &MiniMapCamera::target)
        .field("altitude", &MiniMapCamera::altitude)
        .field("fov", &MiniMapCamera::fovDegrees)
        .field("viewport", &MiniMapCamera::viewport)
        .field("depth", &MiniMapCamera::depth)
        .field("rotateWithTarget", &MiniMapCamera::rotateWithTarget)
        .field("background", &MiniMapCamera::background)
        .field("cullingMask", &MiniMapCamera::cullingMask);
}

} // namespace eng
