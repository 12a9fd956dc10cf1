/*
 * Collects drag movement into yaw and pitch angles, which ORBIT() turns into a rotation. Dragging
 * leaves the rotation untouched, so ORBIT() has to be called afterwards.
 */
#include "game/menus/orbit_camera.h"

#include <algorithm>

namespace game {

void orbitCamera::onStart() {
    orbitX = 0.0f;
    orbitY = 0.0f;
}

void orbitCamera::onDrag(const eng::PointerEvent& event) {
    const glm::vec2 delta = event.deltaYUp();
    // At 0.02 degrees per pixel, 100 pixels right adds 2 degrees of yaw.
    orbitX += delta.x * kDegreesPerPixel;
    orbitY += delta.y * -kDegreesPerPixel;
    orbitResetTimer = 0.0f;
}

void orbitCamera::ORBIT() {
    // The clamped pitch is written back, so overshoot from earlier drags is dropped.
    orbitY = std::clamp(orbitY, minOrbitY, maxOrbitY);
    // Euler order Z, X, Y as everywhere in the engine: yaw applied last.
    orbitRotation = glm::angleAxis(glm::radians(orbitX), glm::vec3(0, 1, 0)) *
                    glm::angleAxis(glm::radians(orbitY), glm::vec3(1, 0, 0));
}

void orbitCamera::describe(eng::TypeBuilder<orbitCamera>& t) {
    t.name("orbitCamera");
    t.field("orbitX", &orbitCamera::orbitX).field("orbitY", &orbitCamera::orbitY);
    t.field("minOrbitY", &orbitCamera::minOrbitY).field("maxOrbitY", &orbitCamera::maxOrbitY);
    t.property("orbitRotation", &orbitCamera::rotationXyzw, &orbitCamera::setRotationXyzw);
    t.field("orbitResetTimer", &orbitCamera::orbitResetTimer);
    t.op("ORBIT", &orbitCamera::ORBIT);
}

} // namespace game
