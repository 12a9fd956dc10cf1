/*
 * Adds five physics component types to the caller's registry, each named only by template
 * argument; no state is kept here.
 */
#include "engine/physics/physics_types.h"

#include "engine/core/registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace eng {

void registerPhysicsTypes(Registry& registry) {
    registry.add<Rigidbody>();
    registry.add<Collider>();
    registry.add<BoxCollider>();
    registry.add<CapsuleCollider>();
    registry.add<MeshCollider>();
}

} // namespace eng
