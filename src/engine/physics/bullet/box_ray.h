#pragma once
#include <LinearMath/btVector3.h>

namespace eng {

/// Where the segment from `from` to `to` enters the box of `halfExtents` centred on the origin (all
/// in the box's frame): the fraction along the segment and the outward normal of the face it
/// crosses. False when it misses the box or starts inside it (a ray from inside hits nothing, as
/// Bullet's convex casts have it). Exact: no iteration, no tolerance.
bool segmentEntersBox(const btVector3& from, const btVector3& to, const btVector3& halfExtents,
                      btScalar& fraction, btVector3& normal);

} // namespace eng
