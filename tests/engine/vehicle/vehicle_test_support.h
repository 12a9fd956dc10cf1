#pragma once
#include "engine/audio/audio_types.h"
#include "engine/bullet/physics_scene.h"
#include "engine/core/registry.h"
#include "engine/physics/physics_types.h"
#include "engine/ui/ui_test_support.h"
#include "engine/ui/ui_types.h"
#include "engine/vehicle/vehicle_types.h"

namespace vehicle_test {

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
