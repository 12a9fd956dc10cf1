/*
 * Converts vectors, quaternions and poses between glm and Bullet component by component; the pose
 * overloads are put together from the vector and quaternion ones.
 */
#pragma once
#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

namespace eng {

// glm and Bullet types meet only here, at the physics boundary.
inline btVector3 toBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline btTransform toBt(const PhysicsPose& p) {
    return btTransform(toBt(p.rotation), toBt(p.position));
}
inline glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
// glm's constructor takes w first while Bullet's accessors list it last.
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
inline PhysicsPose toPose(const btTransform& t) {
    return {toGlm(t.getOrigin()), toGlm(t.getRotation())};
}

} // namespace eng
