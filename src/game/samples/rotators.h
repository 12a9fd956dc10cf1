#pragma once
#include "engine/core/registry.h"

#include <glm/glm.hpp>

namespace game {

/// Turns its object by (15, 30, 45) degrees per second (the pick-ups).
class Rotator : public eng::Component {
public:
    void onUpdate() override;
    static void describe(eng::TypeBuilder<Rotator>& t) { t.name("Rotator"); }
};

/// Turns its object by `Axis` degrees per second about x, y and z, times `smooth`.
class AxisRotator : public eng::Component {
public:
    glm::vec3 Axis{0.0f};
    float smooth = 1.0f;

    void onUpdate() override;
    static void describe(eng::TypeBuilder<AxisRotator>& t);
};

} // namespace game
