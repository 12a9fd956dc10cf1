/*
 * Scales a fixed or a configured turn by the frame's time: 0.1 seconds turns a Rotator by (1.5, 3,
 * 4.5) degrees, and a negative smooth reverses an AxisRotator.
 */
#include "game/samples/rotators.h"

#include "engine/core/engine.h"

namespace game {

void Rotator::onUpdate() {
    transform().rotate(glm::vec3(15.0f, 30.0f, 45.0f) * static_cast<float>(engine().time().deltaTime()));
}

void AxisRotator::onUpdate() {
    transform().rotate(Axis * static_cast<float>(engine().time().deltaTime()) * smooth);
}

void AxisRotator::describe(eng::TypeBuilder<AxisRotator>& t) {
    t.name("AxisRotator").field("Axis", &AxisRotator::Axis).field("smooth", &AxisRotator::smooth);
}

} // namespace game
