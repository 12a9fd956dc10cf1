/*
 * Scales speed by the frame's time, so 90 over a frame of 0.5 seconds turns the object 45 degrees.
 */
#include "game/menus/vehicles_rotate_controller.h"

#include "engine/core/engine.h"

namespace game {

void VehiclesRotateController::onUpdate() {
    const float degrees = static_cast<float>(speed) * static_cast<float>(engine().time().deltaTime());
    transform().rotate(glm::vec3(0.0f, degrees, 0.0f), eng::Space::Self);
}

} // namespace game
