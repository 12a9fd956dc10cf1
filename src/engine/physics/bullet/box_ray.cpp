#include "engine/physics/bullet/box_ray.h"

#include <cmath>

namespace eng {

bool segmentEntersBox(const btVector3& from, const btVector3& to, const btVector3& halfExtents,
                      btScalar& fraction, btVector3& normal) {
    const btVector3 d = to - from;
    btScalar enter = 0;
    btScalar exit = 1;
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < btScalar(1e-12)) {
            if (from[i] < -halfExtents[i] || from[i] > halfExtents[i]) {
                return false; // parallel to this pair of faces and outside them
            }
            continue;
        }
        btScalar near = (-halfExtents[i] - from[i]) / d[i];
        btScalar far = (halfExtents[i] - from[i]) / d[i];
        btScalar nearSide = -1; // a segment going +i enters through the -i face
        if (near > far) {
            std::swap(near, far);
            nearSide = 1;
        }
        if (near > enter || (axis < 0 && near >= enter)) {
            enter = near;
            axis = i;
            side = nearSide;
        }
        exit = std::min(exit, far);
        if (enter > exit) {
            return false;
        }
    }
    if (axis < 0) {
        return false; // starts inside: every slab already holds the start point
    }
    fraction = enter;
    normal.setZero();
    normal[axis] = side;
    return true;
}

} // namespace eng
