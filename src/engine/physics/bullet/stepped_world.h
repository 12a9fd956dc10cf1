#pragma once
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <utility>
#include <vector>

namespace eng {

/// Bullet's tree broadphase, whose boxes of objects in `leadingGroups` (kinematic bodies and the
/// triggers they carry: traffic moved by code every step) are kept longer in the direction they
/// move, by their own half size. Such an object then finds its new pairs (a walk of both trees) once
/// in many steps instead of in nearly every one; its pairs are only those of the longer box, so
/// nothing it meets is missed. Dynamic bodies keep Bullet's tight boxes: their tumbling would give
/// them pairs with all their neighbours.
class LeadingBroadphase final : public btDbvtBroadphase {
public:
    explicit LeadingBroadphase(int leadingGroups) : m_leadingGroups(leadingGroups) {}
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;

private:
    int m_leadingGroups;
};

/// Bullet's world with its per-step walks over all collision objects narrowed to the objects that can
/// move. Fixed objects (those whose broadphase group is one of `fixedGroups`: static colliders and
/// triggers of no moving body) are left out of the walk that refreshes bounds, of the walk that
/// saves kinematic bodies' motion and of the two island walks. Static colliders sleep anyway, and
/// fixed triggers stay awake (so that a sleeping body inside one is still reported) but never move in
/// a step; every pose set on either refreshes its bounds at once (BulletPhysicsWorld places them).
/// Fixed objects never join an island, so the island walks only need to have given them their
/// island marks once. Each walk keeps the world's order of objects, so Bullet sees the same calls
/// and builds the same islands.
class SteppedWorld final : public btDiscreteDynamicsWorld {
public:
    SteppedWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                 btCollisionConfiguration* config, int fixedGroups);
    SteppedWorld(const SteppedWorld&) = delete;
    SteppedWorld& operator=(const SteppedWorld&) = delete;

    void addCollisionObject(btCollisionObject* object, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* object) override;
    // Bullet adds and removes rigid bodies without going through the two above.
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    void updateAabbs() override;

    /// An object that can move, with its index in the world's array of collision objects.
    struct Movable {
        int index;
        btCollisionObject* object;
    };
    /// The objects that can move, in the world's order.
    const std::vector<Movable>& movable();

protected:
    void saveKinematicState(btScalar timeStep) override;

private:
    void collectMovable();

    int m_fixedGroups;
    std::vector<Movable> m_movable;
    std::vector<btRigidBody*> m_rigidBodies; // the rigid bodies among them, in the same order
    bool m_movableStale = true;
};

} // namespace eng
