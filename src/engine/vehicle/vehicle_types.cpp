/*
 * Publishes the vehicle components to the registry and exposes two steering flags as static
 * operations. The getters and setters work directly on the static members of VehicleSettings, so
 * every caller shares one value per flag.
 */
#include "engine/vehicle/vehicle_types.h"

#include "engine/core/registry.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "engine/vehicle/driving_controls.h"
#include "engine/vehicle/vehicle_lights.h"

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

void registerVehicleTypes(Registry& registry) {
    registry.add<SteeringWheelControl>();
    registry.add<HoldButtonControl>();
    registry.add<PedalControl>();
    registry.add<MobileDrivingControls>();
    registry.add<DrivableVehicle>();
    registry.add<VehicleLights>();
    // The two flags are independent: setting one leaves the other as it was, so both can be on
    // together.
    registry.addStatic("VehicleSettings", "setSteerWithTilt", &setSteerWithTilt);
    registry.addStatic("VehicleSettings", "setSteerWithWheel", &setSteerWithWheel);
    registry.addStatic("VehicleSettings", "steerWithTilt", &steerWithTilt);
    registry.addStatic("VehicleSettings", "steerWithWheel", &steerWithWheel);
}

} // namespace eng
