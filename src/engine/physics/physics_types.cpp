#include "engine/physics/physics_types.h"

#include "engine/core/registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/drivable_vehicle.h"
#include "engine/physics/rigidbody.h"

namespace eng {

namespace {
void setSteerWithTilt(bool on) {
    VehicleSettings::steerWithTilt = on;
}
void setSteerWithWheel(bool on) {
    VehicleSettings::steerWithWheel = on;
}
bool steerWithTilt() {
    return VehicleSettings::steerWithTilt;
}
bool steerWithWheel() {
    return VehicleSettings::steerWithWheel;
}
} // namespace

void registerPhysicsTypes(Registry& registry) {
    registry.add<Rigidbody>();
    registry.add<Collider>();
    registry.add<BoxCollider>();
    registry.add<CapsuleCollider>();
    registry.add<MeshCollider>();
    registry.add<DrivableVehicle>();
    registry.addStatic("VehicleSettings", "setSteerWithTilt", &setSteerWithTilt);
    registry.addStatic("VehicleSettings", "setSteerWithWheel", &setSteerWithWheel);
    registry.addStatic("VehicleSettings", "steerWithTilt", &steerWithTilt);
    registry.addStatic("VehicleSettings", "steerWithWheel", &steerWithWheel);
}

} // namespace eng
