#pragma once

namespace eng {
class Registry;

/// Registers the physics components: Rigidbody and the colliders.
void registerPhysicsTypes(Registry& registry);
} // namespace eng
