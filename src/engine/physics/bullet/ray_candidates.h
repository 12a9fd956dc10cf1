#pragma once
#include <glm/vec3.hpp>

#include <vector>

class btBroadphaseRayCallback;
class btVector3;
struct btDbvtBroadphase;
struct btDbvtNode;

namespace eng {

/// The broadphase leaves around a box, gathered once for several short rays cast inside it while the
/// broadphase stays as it is (a vehicle's wheel rays, all cast in one sub-step). A ray well inside
/// the box tested against them meets the same proxies in the same order as the broadphase's own walk
/// of both its trees: the leaves are kept in that walk's order, and each is tested with the same
/// ray-box test, so the ray's callback sees the very same calls.
class RayCandidates {
public:
    /// Gathers the leaves of both trees whose bounds overlap the box from `boxMin` to `boxMax`.
    void gather(btDbvtBroadphase& broadphase, const glm::vec3& boxMin, const glm::vec3& boxMax);
    /// Forgets the leaves: the broadphase may have changed (the next sub-step).
    void clear() { m_gathered = false; }
    /// Whether the leaves gathered cover the segment: it lies inside the box, with room to spare.
    bool covers(const btVector3& from, const btVector3& to) const;
    /// Calls `callback.process` for every gathered proxy whose bounds the ray from `from` meets, as
    /// btDbvtBroadphase::rayTest(from, to, callback) does for a segment this covers.
    void rayTest(const btVector3& from, btBroadphaseRayCallback& callback) const;
    bool gathered() const { return m_gathered; }
    size_t size() const { return m_leaves.size(); }

private:
    std::vector<const btDbvtNode*> m_leaves;
    glm::vec3 m_min{0.0f};
    glm::vec3 m_max{0.0f};
    bool m_gathered = false;
};

} // namespace eng
