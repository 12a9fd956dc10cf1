#include "engine/physics/bullet/ray_candidates.h"

#include "engine/physics/bullet/bullet_convert.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btAabbUtil2.h>
#include <algorithm>

namespace eng {

namespace {

/// How far inside the box a covered segment stays, metres.
constexpr float kMargin = 0.01f;

struct CollectLeaves final : btBroadphaseAabbCallback {
    explicit CollectLeaves(std::vector<const btDbvtNode*>& leaves) : out(leaves) {}
    bool process(const btBroadphaseProxy* proxy) override {
        out.push_back(static_cast<const btDbvtProxy*>(proxy)->leaf);
        return true;
    }
    std::vector<const btDbvtNode*>& out;
};

} // namespace

void RayCandidates::gather(btDbvtBroadphase& broadphase, const glm::vec3& boxMin, const glm::vec3& boxMax) {
    m_leaves.clear();
    m_min = boxMin;
    m_max = boxMax;
    // The box walk goes through both trees as the ray walk does (the dynamic tree first, each depth
    // first, the second child first): the leaves a ray meets come in the order that walk finds them.
    // A leaf keeps the bounds the ray walk tests (a moving proxy's are enlarged).
    CollectLeaves collect(m_leaves);
    broadphase.aabbTest(toBt(boxMin), toBt(boxMax), collect);
    m_gathered = true;
}

bool RayCandidates::covers(const btVector3& from, const btVector3& to) const {
    if (!m_gathered) {
        return false;
    }
    // With room to spare: a leaf the ray-box test finds met within its rounding overlaps the box.
    for (int i = 0; i < 3; ++i) {
        if (std::min(from[i], to[i]) < m_min[i] + kMargin || std::max(from[i], to[i]) > m_max[i] - kMargin) {
            return false;
        }
    }
    return true;
}

void RayCandidates::rayTest(const btVector3& from, btBroadphaseRayCallback& callback) const {
    // The test and its inputs are those of the broadphase's walk (with no box swept along the ray).
    for (const btDbvtNode* leaf : m_leaves) {
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1;
        if (btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0,
                       callback.m_lambda_max)) {
            callback.process(static_cast<const btBroadphaseProxy*>(leaf->data));
        }
    }
}

} // namespace eng
