#pragma once

namespace eng {
class Registry;

/// Registers the physics components: Rigidbody, the colliders and DrivableVehicle.
void registerPhysicsTypes(Registry& registry);
} // namespace eng
