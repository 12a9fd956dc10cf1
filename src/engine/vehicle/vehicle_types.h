#pragma once

namespace eng {
class Registry;

/// Registers the vehicle package's types: DrivableVehicle, the on-screen driving controls and the
/// VehicleSettings flags. After the physics and UI types, which they name.
void registerVehicleTypes(Registry& registry);
} // namespace eng
