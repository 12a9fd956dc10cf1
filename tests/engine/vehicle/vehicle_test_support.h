#pragma once
#include "engine/audio/audio_types.h"
#include "engine/bullet/physics_scene.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/physics/physics_types.h"
#include "engine/ui/ui_test_support.h"
#include "engine/ui/ui_types.h"
#include "engine/vehicle/vehicle_types.h"

namespace vehicle_test {

/// Moves its object along its own forward at 10 m/s in physics steps (as the traffic's movers do)
/// until it is 1 m short of x = 0.
class SteadyPusher : public eng::Component {
public:
    void onPhysicsStep() override {
        if (transform().position().x < -1.0f) {
            transform().translate({0, 0, 10.0f * static_cast<float>(engine().time().deltaTime())});
        }
    }
    static void describe(eng::TypeBuilder<SteadyPusher>& t) { t.name("SteadyPusher"); }
};

/// The types a vehicle needs: sounds, on-screen controls, bodies and the vehicle package, plus the
/// physics and UI tests' probes.
inline eng::Registry& registry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerAudioTypes(reg);
        eng::registerUiTypes(reg);
        eng::registerPhysicsTypes(reg);
        eng::registerVehicleTypes(reg);
        reg.add<physics_test::TriggerLog>();
        reg.add<ui_test::Probe>();
        reg.add<ui_test::DragRecorder>();
        reg.add<SteadyPusher>();
        return reg;
    }();
    return r;
}

/// The UI fixture on the vehicle's types (the on-screen driving controls).
class ControlsFixture : public ui_test::UiFixture {
protected:
    ControlsFixture() : UiFixture(registry()) {}
};

} // namespace vehicle_test
