/*
 * Keeps a cached list of the objects that can move and runs Bullet's per-step walks over it
 * instead of over the whole world. Adding or removing an object marks the list stale, and the next
 * walk that needs it rebuilds it. The island manager installed by the constructor reads the same
 * list, so its two walks count the dynamic objects alike. The broadphase class stands apart: it
 * chooses, for each box set, how far Bullet extends it.
 */
#include "engine/physics/bullet/stepped_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <new>

namespace eng {

namespace {

/// Bullet's island walks over the movable objects only (see SteppedWorld).
class MovableIslands final : public btSimulationIslandManager {
public:
    explicit MovableIslands(SteppedWorld& world) : m_world(world) {}

    // The tags double as union-find slots, so kinematic objects get none: a dynamic, a kinematic
    // and a dynamic object use slots 0 and 1. findUnions() joins pairs by these tags and therefore
    // comes last.
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        int index = 0;
        for (const SteppedWorld::Movable& m : m_world.movable()) {
            btCollisionObject* object = m.object;
            if (!object->isStaticOrKinematicObject()) {
                object->setIslandTag(index++);
            }
            object->setCompanionId(-1);
            object->setHitFraction(btScalar(1));
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }

    void storeIslandActivationState(btCollisionWorld*) override {
        // Must advance exactly as in updateActivationState(), or an object would read another's
        // slot. m.index is the place in the world's array, not in this list: with a fixed object
        // at 0 and a dynamic one at 1, slot 0 stores 1.
        int index = 0;
        for (const SteppedWorld::Movable& m : m_world.movable()) {
            btCollisionObject* object = m.object;
            if (!object->isStaticOrKinematicObject()) {
                object->setIslandTag(getUnionFind().find(index));
                // Where the island building finds the object in the world's array.
                getUnionFind().getElement(index).m_sz = m.index;
                object->setCompanionId(-1);
                ++index;
            } else {
                object->setIslandTag(-1);
                object->setCompanionId(-2);
            }
        }
    }

private:
    SteppedWorld& m_world;
};

} // namespace

void LeadingBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* dispatcher) {
    // The prediction is only read here, for the box being set.
    m_prediction = (proxy->m_collisionFilterGroup & m_leadingGroups) != 0 ? btScalar(1) : btScalar(0);
    // One prediction serves the whole broadphase, so it is set on every call; a 1 left over would
    // lengthen the next dynamic body's box too.
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

SteppedWorld::SteppedWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                           btConstraintSolver* solver, btCollisionConfiguration* config, int fixedGroups)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_fixedGroups(fixedGroups) {
    // The world frees its island manager as it made it (aligned memory), so the replacement is made
    // the same way.
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    void* memory = btAlignedAlloc(sizeof(MovableIslands), 16);
    m_islandManager = new (memory) MovableIslands(*this);
}

void SteppedWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    m_movableStale = true;
}

// Bullet fills the gap with the array's last object, so a removal can change stored indices as
// well as leave a dead pointer.
void SteppedWorld::removeCollisionObject(btCollisionObject* object) {
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    m_movableStale = true;
}

void SteppedWorld::addRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::addRigidBody(body);
    m_movableStale = true;
}

void SteppedWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    m_movableStale = true;
}

void SteppedWorld::removeRigidBody(btRigidBody* body) {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    m_movableStale = true;
}

const std::vector<SteppedWorld::Movable>& SteppedWorld::movable() {
    if (m_movableStale) {
        collectMovable();
    }
    return m_movable;
}

void SteppedWorld::updateAabbs() {
    for (const Movable& m : movable()) {
        if (m.object->isActive()) {
            updateSingleAabb(m.object);
        }
    }
}

void SteppedWorld::saveKinematicState(btScalar timeStep) {
    (void)movable();
    // movable() was called for its rebuild alone: the same pass fills m_rigidBodies, which could
    // otherwise still hold a removed body.
    for (btRigidBody* body : m_rigidBodies) {
        // To derive the velocities of the next sub-step from the move.
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) {
            body->saveKinematicState(timeStep);
        }
    }
}

void SteppedWorld::collectMovable() {
    m_movable.clear();
    m_rigidBodies.clear();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* object = m_collisionObjects[i];
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        // The group decides, not Bullet's static flag: with fixed groups 0b0110, group 0b0100 is
        // fixed and 0b1000 is movable. An object without a proxy counts as movable.
        const bool fixed = proxy && (proxy->m_collisionFilterGroup & m_fixedGroups) != 0;
        if (fixed) {
            // What the island walks would give it each step: it is in no island.
            object->setIslandTag(-1);
            object->setCompanionId(-2);
            object->setHitFraction(btScalar(1));
            continue;
        }
        m_movable.push_back({i, object});
        if (btRigidBody* body = btRigidBody::upcast(object)) {
            m_rigidBodies.push_back(body);
        }
    }
    m_movableStale = false;
}

} // namespace eng
