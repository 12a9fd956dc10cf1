#pragma once
#include "engine/core/registry.h"
#include "engine/ui/pointer_events.h"

#include <glm/gtc/quaternion.hpp>

namespace game {

/// Turns drags on its UI object into orbit angles for a showcase camera: yaw from horizontal
/// movement, pitch from vertical movement (dragging up lowers the pitch), and a rotation built from
/// both by ORBIT(). Nothing applies the rotation to a camera by itself.
class orbitCamera : public eng::Component, public eng::DragListener {
public:
    /// Degrees of orbit per pixel of drag.
    static constexpr float kDegreesPerPixel = 0.02f;

    float orbitX = 0.0f;
    float orbitY = 0.0f;
    float minOrbitY = -20.0f;
    float maxOrbitY = 80.0f;
    glm::quat orbitRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float orbitResetTimer = 0.0f;

    void onStart() override;
    void onDrag(const eng::PointerEvent& event) override;
    /// Clamps the pitch and rebuilds orbitRotation (pitch about x, yaw about y).
    void ORBIT();

    static void describe(eng::TypeBuilder<orbitCamera>& t);

private:
    // The rotation as [x, y, z, w] for scene files and the console.
    glm::vec4 rotationXyzw() const {
        return {orbitRotation.x, orbitRotation.y, orbitRotation.z, orbitRotation.w};
    }
    void setRotationXyzw(glm::vec4 q) { orbitRotation = glm::quat(q.w, q.x, q.y, q.z); }
};

} // namespace game
