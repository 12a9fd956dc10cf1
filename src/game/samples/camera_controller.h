#pragma once
#include "engine/core/registry.h"

#include <glm/glm.hpp>

namespace game {

/// Keeps the camera at the distance from the ball it started at.
class CameraController : public eng::Component {
public:
    eng::ObjectRef Ball;
    glm::vec3 offset{0.0f};

    void onStart() override;
    void onLateUpdate() override;
    static void describe(eng::TypeBuilder<CameraController>& t);
};

} // namespace game
