#pragma once
#include "engine/core/registry.h"

namespace game {

/// Turns its object (a showroom bus on its turntable) about its own up axis.
class VehiclesRotateController : public eng::Component {
public:
    /// Degrees per second.
    int speed = 0;

    void onUpdate() override;

    static void describe(eng::TypeBuilder<VehiclesRotateController>& t) {
        t.name("VehiclesRotateController").field("speed", &VehiclesRotateController::speed);
    }
};

} // namespace game
