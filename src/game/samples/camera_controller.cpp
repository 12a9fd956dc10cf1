/*
 * Records the camera's offset from the ball once, then adds it to the ball's position in each late
 * update. Rotation is left alone, and without a ball the camera stays put.
 */
#include "game/samples/camera_controller.h"

#include "engine/core/engine.h"

namespace game {

void CameraController::onStart() {
    if (eng::GameObject* ball = Ball.get()) {
        offset = transform().position() - ball->transform().position();
    }
}

void CameraController::onLateUpdate() {
    if (eng::GameObject* ball = Ball.get()) {
        transform().setPosition(ball->transform().position() + offset);
    }
}

void CameraController::describe(eng::TypeBuilder<CameraController>& t) {
    t.name("CameraController")
        .field("Ball", &CameraController::Ball)
        .field("offset", &CameraController::offset);
}

} // namespace game
