/*
 * Runs a rigid-body world on Bullet, with bodies, colliders, triggers and ray casts addressed by
 * integer ids that only grow. Solid colliders of a moving body become children of its compound
 * shape, while triggers and the colliders of static bodies or of no body get collision objects of
 * their own. Targets and forces are queued between steps; step() spreads them over fixed
 * sub-steps, then records poses, the bodies that moved and the trigger events. Each Bullet object
 * carries a tag and an id in its user indices, through which contacts and ray hits are traced back
 * to colliders and bodies.
 */
#include "engine/physics/bullet/bullet_physics_world.h"

#include "engine/core/log.h"
#include "engine/physics/bullet/box_ray.h"
#include "engine/physics/bullet/bullet_convert.h"
#include "engine/physics/bullet/ray_candidates.h"
#include "engine/physics/bullet/stepped_world.h"

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <cmath>
#include <functional>

namespace eng {

namespace {

// Collision filter groups. Masks are symmetric, so a pair is tested only when both sides agree.
constexpr int kGroupDynamic = 1;
constexpr int kGroupStatic = 2;
constexpr int kGroupKinematic = 4;
constexpr int kGroupTriggerMoving = 8; // trigger attached to a dynamic or kinematic body
constexpr int kGroupTriggerFixed = 16; // trigger of a static body, or standalone
constexpr int kGroupSolids = kGroupDynamic | kGroupStatic | kGroupKinematic;
constexpr int kGroupAll = kGroupSolids | kGroupTriggerMoving | kGroupTriggerFixed;

constexpr int kMaskDynamic = kGroupAll;
// Static geometry lists neither itself, kinematic bodies nor fixed triggers, so none of those
// pairs is ever made; only dynamic bodies and moving triggers can meet it.
constexpr int kMaskStatic = kGroupDynamic | kGroupTriggerMoving;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTriggerMoving | kGroupTriggerFixed;
// Neither trigger mask holds a trigger group, so two triggers never form a pair. As bits, a moving
// trigger looks for 1 | 2 | 4 = 7, while a fixed one leaves out static geometry: 1 | 4 = 5.
constexpr int kMaskTriggerMoving = kGroupSolids;
constexpr int kMaskTriggerFixed = kGroupDynamic | kGroupKinematic;

// btCollisionObject user index: what the object stands for; user index 2 holds the id.
constexpr int kTagBody = 1;
// An object that carries neither tag resolves to null ids in bodyOf and colliderOf.
constexpr int kTagCollider = 2;

// Gate for vectors that come from callers: a single NaN or infinity would spread through Bullet's
// bounds and solver to other bodies.
bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Multiplying a body's pose by translation(centerOfMass) gives the frame Bullet works in, whose
// origin is the centre of mass; translation(-centerOfMass) leads back. With the centre at (0,
// -0.3, 0) and an unrotated body at height 1, Bullet's frame sits at height 0.7.
btTransform translation(const glm::vec3& v) {
    return btTransform(btQuaternion::getIdentity(), toBt(v));
}

// Blends the position linearly and the rotation by slerp, so a turn proceeds at an even rate. Both
// callers keep t within 0 to 1.
PhysicsPose interpolate(const PhysicsPose& a, const PhysicsPose& b, float t) {
    return {glm::mix(a.position, b.position, t), glm::slerp(a.rotation, b.rotation, t)};
}

} // namespace

// One body as callers know it, with the Bullet objects that stand for it. Only dynamic and
// kinematic bodies have rigid and compound, and the methods test rigid to tell a moving body from
// a static one. All poses kept here are those of the body's own origin, whereas Bullet's transform
// sits at centerOfMass.
struct BulletPhysicsWorld::Body {
    BodyId id;
    uint64_t userId = 0;
    BodyType type = BodyType::Dynamic;
    bool kinematic = false; // current state; a dynamic body can be switched to kinematic and back
    float massKg = 1.0f;
    glm::vec3 centerOfMass{0.0f};
    bool allowSleep = true;
    PhysicsPose staticPose; // static bodies have no Bullet body; their colliders are placed from this
    // The poses before and after the last step, which interpolatedTransform blends. A teleport
    // sets both at once, so that no frame shows the body sliding to its new place.
    PhysicsPose previousPose;
    PhysicsPose currentPose;
    // Declared before rigid: members are destroyed in reverse order, so the rigid body goes while
    // the compound it may point at still exists.
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<uint32_t> colliders;     // every collider of the body, in creation order
    // Leaves out triggers and disabled colliders, so its indices can differ from those of
    // colliders. rebuildBody refills it together with the compound, and the two must stay in step.
    std::vector<uint32_t> compoundOrder; // collider id of each compound child
    bool inWorld = false;
    // Sum of the addForce calls since the last step, in newtons.
    glm::vec3 pendingForce{0.0f};
    bool hasTarget = false;
    // Where the body stood when the step began, which is when it is taken, not when moveKinematic
    // was called.
    PhysicsPose targetStart;
    PhysicsPose target;
    // Half extents from setInertiaFromBox. Once set, they replace the compound as the source of
    // the inertia, through later mass changes and rebuilds as well.
    std::optional<glm::vec3> inertiaBox;
    bool pending = false; // has a target or a force for the next step (in m_pending)
    bool placed = false;  // teleported since the last step
    bool sweep = false;   // its target is reached through the sub-steps (a dynamic body is near)
    size_t slot = 0;      // index in m_rigidBodies
    btTransform lastWorld = btTransform::getIdentity(); // Bullet's transform after the last move
    // Raw pointers to records that m_colliders owns, so destroyCollider takes its collider out of
    // here before freeing it.
    std::vector<Collider*> attached; // colliders with objects of their own (triggers) placed from it
};

// A shape with its material and its pose relative to the body, or to the world when there is no
// body. With object set, the collider is a collision object of its own; without it, the shape is a
// child of its body's compound. createCollider settles this once, and the other methods branch on
// object.
struct BulletPhysicsWorld::Collider {
    ColliderId id;
    uint64_t userId = 0;
    BodyId body;
    bool trigger = false;
    bool enabled = true;
    PhysicsPose localPose;
    float friction = 0.6f;
    float restitution = 0.0f;
    std::unique_ptr<btCollisionShape> shape;
    // Bullet's vertex array refers to these two buffers without copying them, and the mesh shape
    // refers to the vertex array. They must not be resized while the shape is in use.
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btCollisionObject> object; // separate object: trigger, static body's or standalone
    bool inWorld = false;
};

/// Trigger pairs are reported from what the last sub-step of a step found, so the dispatcher can pass
/// over them in the sub-steps before it (they make no contacts for the solver).
struct BulletPhysicsWorld::Dispatcher : btCollisionDispatcher {
    explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        setNearCallback(&Dispatcher::nearCallback);
    }
    // Bullet takes a plain function pointer, hence a static function. The cast back holds because
    // the constructor installs this callback on its own dispatcher only.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
        if (static_cast<Dispatcher&>(dispatcher).skipTriggerPairs) {
            const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            // Objects without contact response are the triggers here, so the solver misses nothing
            // when their pairs are passed over.
            if (!a->hasContactResponse() || !b->hasContactResponse()) {
                return;
            }
        }
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    }
    bool skipTriggerPairs = false;
};

// Decides which broadphase pairs come into being. A filter callback replaces Bullet's own group
// and mask test, so that test is repeated here first. Then pairs within one body are refused;
// without this, a trigger on a body would keep reporting that body's own solids.
struct BulletPhysicsWorld::SameBodyFilter : btOverlapFilterCallback {
    explicit SameBodyFilter(const BulletPhysicsWorld& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        const bool masks = (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
                           (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
        if (!masks) {
            return false;
        }
        // A null id means a standalone collider. Two of those both have null bodies, yet they do
        // not count as one body, so the masks alone decide.
        const BodyId bodyA = world.bodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
        return bodyA.isNull() ||
               bodyA != world.bodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    }
    const BulletPhysicsWorld& world;
};

// The dispatcher needs the configuration, and the world keeps pointers to all four parts, so they
// are made before it and must outlive it.
BulletPhysicsWorld::BulletPhysicsWorld() {
    m_sameBodyFilter = std::make_unique<SameBodyFilter>(*this);
    m_config = std::make_unique<btDefaultCollisionConfiguration>();
    m_dispatcher = std::make_unique<Dispatcher>(m_config.get());
    m_broadphase = std::make_unique<LeadingBroadphase>(kGroupKinematic | kGroupTriggerMoving);
    m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m_world = std::make_unique<SteppedWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                             m_config.get(), kGroupStatic | kGroupTriggerFixed);
    m_world->setGravity(toBt(m_gravity));
    // Set before any object is added, because the filter is asked when a pair is about to be made,
    // not for pairs that already exist.
    m_world->getPairCache()->setOverlapFilterCallback(m_sameBodyFilter.get());
    // Every pose change calls updateSingleAabb, so sleeping and static objects need no refresh each step.
    m_world->setForceUpdateAllAabbs(false);
    // Our sub-steps are fixed and few; Bullet's default of two solver-iterations-per-contact is fine,
    // but ten iterations keep a heavy chassis stacked on light boxes steady.
    m_world->getSolverInfo().m_numIterations = 10;
}

// Listeners hear of every body while all of them can still be looked up. Then everything leaves
// the world, which holds plain pointers to the collision objects, before any body or collider is
// freed.
BulletPhysicsWorld::~BulletPhysicsWorld() {
    for (auto* listener : m_listeners) {
        for (auto& [id, body] : m_bodies) {
            listener->bodyDestroyed(body->id);
        }
    }
    for (auto& [id, collider] : m_colliders) {
        removeColliderObject(*collider);
    }
    for (auto& [id, body] : m_bodies) {
        removeBodyFromWorld(*body);
    }
}

// ---------------------------------------------------------------- bodies

BulletPhysicsWorld::Body* BulletPhysicsWorld::findBody(BodyId id) {
    // Ids index the vector directly. An id past the end gives null, and so does that of a
    // destroyed body, since destroyBody blanks the slot and createBody never hands out the number
    // again.
    return id.value < m_bodyById.size() ? m_bodyById[id.value] : nullptr;
}

const BulletPhysicsWorld::Body* BulletPhysicsWorld::findBody(BodyId id) const {
    return id.value < m_bodyById.size() ? m_bodyById[id.value] : nullptr;
}

BulletPhysicsWorld::Collider* BulletPhysicsWorld::findCollider(ColliderId id) {
    return id.value < m_colliderById.size() ? m_colliderById[id.value] : nullptr;
}

const BulletPhysicsWorld::Collider* BulletPhysicsWorld::findCollider(ColliderId id) const {
    return id.value < m_colliderById.size() ? m_colliderById[id.value] : nullptr;
}

// Repairs bad input instead of refusing it: an unusable mass becomes 1 kg, a non-finite position
// the origin and a non-finite centre of mass zero. A static body is only a record. A moving one
// enters the world here with an empty compound, and each solid collider added later rebuilds it.
BodyId BulletPhysicsWorld::createBody(const BodyDesc& desc) {
    auto body = std::make_unique<Body>();
    body->id = BodyId{m_nextBodyId++};
    body->userId = desc.userId;
    body->type = desc.type;
    body->kinematic = desc.type == BodyType::Kinematic;
    body->massKg = desc.massKg;
    // Written as !(mass > 0) so that NaN, for which every comparison is false, is caught along
    // with zero and negative values.
    if (!(desc.massKg > 0.0f) || !std::isfinite(desc.massKg)) {
        if (desc.type == BodyType::Dynamic) {
            logError("physics: body with user id {} has mass {}; using 1 kg", desc.userId, desc.massKg);
        }
        body->massKg = 1.0f;
    }
    PhysicsPose pose = desc.pose;
    if (!finite(pose.position)) {
        logError("physics: body with user id {} has a non-finite position; placed at the origin",
                 desc.userId);
        pose.position = glm::vec3(0.0f);
    }
    pose.rotation = glm::normalize(pose.rotation);
    body->centerOfMass = finite(desc.centerOfMass) ? desc.centerOfMass : glm::vec3(0.0f);
    body->allowSleep = desc.allowSleep;
    body->staticPose = pose;
    body->previousPose = pose;
    body->currentPose = pose;

    if (desc.type != BodyType::Static) {
        body->compound = std::make_unique<btCompoundShape>();
        // The null argument is the motion state: without one, poses are written to and read from
        // the rigid body's own transform.
        btRigidBody::btRigidBodyConstructionInfo info(body->massKg, nullptr, body->compound.get());
        info.m_linearDamping = std::clamp(desc.linearDamping, 0.0f, 1.0f);
        info.m_angularDamping = std::clamp(desc.angularDamping, 0.0f, 1.0f);
        body->rigid = std::make_unique<btRigidBody>(info);
        body->rigid->setUserIndex(kTagBody);
        body->rigid->setUserIndex2(static_cast<int>(body->id.value));
        // Multiplied on the right, so the offset is taken in the body's own axes and turns with
        // it.
        body->rigid->setCenterOfMassTransform(toBt(pose) * translation(body->centerOfMass));
        if (body->kinematic) {
            body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() |
                                           btCollisionObject::CF_KINEMATIC_OBJECT);
        }
    }
    Body& ref = *body;
    // Ids only go up, so this never cuts off an older entry. The raw pointer stays good while the
    // containers grow, since the Body itself lives on the heap behind its unique_ptr.
    m_bodyById.resize(ref.id.value + 1, nullptr);
    m_bodyById[ref.id.value] = &ref;
    m_bodies.emplace(ref.id.value, std::move(body));
    if (ref.rigid) {
        // Ids only grow, so the list stays in id order.
        ref.slot = m_rigidBodies.size();
        m_rigidBodies.push_back({&ref, ref.rigid.get(), false});
        rebuildBody(ref);
    }
    return ref.id;
}

// Tells listeners first, while the id still resolves. Then the body leaves the world, its
// colliders follow, and the lists that hold raw pointers to it are purged before the Body is
// freed.
void BulletPhysicsWorld::destroyBody(BodyId id) {
    Body* body = findBody(id);
    if (!body) {
        return;
    }
    for (auto* listener : m_listeners) {
        listener->bodyDestroyed(id);
    }
    // Out of the world first: the compound still points at the colliders' shapes.
    removeBodyFromWorld(*body);
    // Calling destroyCollider here would rebuild the compound after each solid collider and edit
    // the list this loop walks.
    for (uint32_t cid : body->colliders) {
        auto it = m_colliders.find(cid);
        if (it != m_colliders.end()) {
            removeColliderObject(*it->second);
            m_colliderById[cid] = nullptr;
            m_colliders.erase(it);
        }
    }
    if (body->rigid) {
        // The erase shifts later entries down by one and keeps them in id order, so their slots
        // are renumbered. With slots 0 to 4 and slot 2 erased, the bodies of slots 3 and 4 get
        // slots 2 and 3.
        m_rigidBodies.erase(m_rigidBodies.begin() + static_cast<std::ptrdiff_t>(body->slot));
        for (size_t i = body->slot; i < m_rigidBodies.size(); ++i) {
            m_rigidBodies[i].body->slot = i;
        }
    }
    // step() follows the pointers in both lists, so an entry left behind would be read after the
    // body is gone.
    std::erase(m_pending, body);
    std::erase(m_withAttachments, body);
    m_bodyById[id.value] = nullptr;
    m_bodies.erase(id.value);
}

bool BulletPhysicsWorld::hasBody(BodyId body) const {
    return findBody(body) != nullptr;
}

uint64_t BulletPhysicsWorld::bodyUserId(BodyId id) const {
    const Body* body = findBody(id);
    return body ? body->userId : 0;
}

BodyType BulletPhysicsWorld::bodyType(BodyId id) const {
    const Body* body = findBody(id);
    return body ? body->type : BodyType::Static;
}

// Takes the centre-of-mass offset off Bullet's live transform. In the middle of a step this is
// ahead of body.currentPose, which is written only once the sub-steps are over.
PhysicsPose BulletPhysicsWorld::currentPose(const Body& body) const {
    if (!body.rigid) {
        return body.staticPose;
    }
    return toPose(body.rigid->getWorldTransform() * translation(-body.centerOfMass));
}

PhysicsPose BulletPhysicsWorld::bodyTransform(BodyId id) const {
    const Body* body = findBody(id);
    if (!body) {
        return {};
    }
    // A moving body's pose is kept from its last step or teleport; nothing else moves it.
    return body->rigid ? body->currentPose : body->staticPose;
}

// Puts Bullet's transform where the body's own origin lands on the given pose. A teleport goes
// through setCenterOfMassTransform, which updates Bullet's interpolation state and inertia tensor
// too. Otherwise only the world transform is written, and Bullet derives a kinematic body's
// velocity from the distance covered since its last sub-step.
void BulletPhysicsWorld::setRigidPose(Body& body, const PhysicsPose& pose, bool teleport, bool updateAabb) {
    btTransform t = toBt(pose) * translation(body.centerOfMass);
    if (teleport) {
        body.rigid->setCenterOfMassTransform(t);
    } else {
        body.rigid->setWorldTransform(t);
    }
    if (body.inWorld && updateAabb) {
        m_world->updateSingleAabb(body.rigid.get());
    }
}

// A teleport: it drops a waiting target and takes effect at once rather than in the next step. The
// velocities of a dynamic body are left as they are, so it goes on moving from the new place.
// Static bodies, which have no Bullet object, have their colliders placed anew from staticPose.
void BulletPhysicsWorld::setBodyTransform(BodyId id, const PhysicsPose& input) {
    Body* body = findBody(id);
    if (!body) {
        return;
    }
    if (!finite(input.position)) {
        logError("physics: ignored a non-finite position for body {}", id.value);
        return;
    }
    PhysicsPose pose{input.position, glm::normalize(input.rotation)};
    body->hasTarget = false;
    if (body->rigid) {
        setRigidPose(*body, pose, true);
        // The argument forces the wake-up; without it, Bullet's activate leaves kinematic objects
        // as they are.
        body->rigid->activate(true);
    } else {
        body->staticPose = pose;
    }
    body->previousPose = pose;
    body->currentPose = pose;
    // Together with clearing settled, this makes the next step() handle the body as moved even if
    // its transform happens to equal lastWorld.
    body->placed = true;
    if (body->rigid) {
        m_rigidBodies[body->slot].settled = false;
    }
    placeAttachedObjects(*body);
}

// The flag keeps a body in the list at most once, however many forces and targets it is given.
// step() clears flag and list together.
void BulletPhysicsWorld::queuePending(Body& body) {
    if (!body.pending) {
        body.pending = true;
        m_pending.push_back(&body);
    }
}

// Only records the target; the motion happens in the next step(), and a second call before then
// replaces the first. Bodies that are not kinematic at the moment are ignored without a log line,
// as are non-finite positions.
void BulletPhysicsWorld::moveKinematic(BodyId id, const PhysicsPose& pose) {
    Body* body = findBody(id);
    if (!body || !body->rigid || !body->kinematic || !finite(pose.position)) {
        return;
    }
    body->hasTarget = true;
    body->target = {pose.position, glm::normalize(pose.rotation)};
    queuePending(*body);
}

// An alpha of 0 gives the pose before the last step and 1 the one after it. A body that went from
// x = 2 to x = 4 is shown at 2.5 for an alpha of 0.25.
PhysicsPose BulletPhysicsWorld::interpolatedTransform(BodyId id, float alpha) const {
    const Body* body = findBody(id);
    if (!body) {
        return {};
    }
    return interpolate(body->previousPose, body->currentPose, std::clamp(alpha, 0.0f, 1.0f));
}

// Takes the inertia from the first source available: the box of setInertiaFromBox, the compound's
// children, or for a body without shapes 0.4 times its mass on each axis, so 4 for 10 kg. The last
// case matters because Bullet reads zero inertia as a body that cannot be turned.
void BulletPhysicsWorld::updateMassProperties(Body& body) {
    btRigidBody& rb = *body.rigid;
    if (body.kinematic) {
        // Zero mass: the solver treats the body as immovable, and contacts never push it.
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        btVector3 inertia(0, 0, 0);
        if (body.inertiaBox) {
            btBoxShape box(toBt(*body.inertiaBox));
            box.calculateLocalInertia(body.massKg, inertia);
        } else if (body.compound->getNumChildShapes() > 0) {
            body.compound->calculateLocalInertia(body.massKg, inertia);
        } else {
            inertia = btVector3(1, 1, 1) * (0.4f * body.massKg);
        }
        rb.setMassProps(body.massKg, inertia);
    }
    // setMassProps changes the inertia in local axes only; the world-space tensor the solver uses
    // has to be worked out again for the current rotation.
    rb.updateInertiaTensor();
}

// Group and mask are fixed when a body is added, so a change between dynamic and kinematic has to
// take the body out and bring it through here again.
void BulletPhysicsWorld::addBodyToWorld(Body& body) {
    if (body.inWorld || !body.rigid) {
        return;
    }
    btRigidBody& rb = *body.rigid;
    // A kinematic body that has stood still for a while sleeps too: Bullet then leaves its bounds and
    // its pairs with what sleeps alone (their last contacts stay true while neither moves); every
    // move wakes it.
    if (body.kinematic) {
        m_world->addRigidBody(&rb, kGroupKinematic, kMaskKinematic);
    } else {
        m_world->addRigidBody(&rb, kGroupDynamic, kMaskDynamic);
    }
    // The plain setter refuses to leave DISABLE_DEACTIVATION, so a body allowed to sleep again
    // would stay awake for good without the forced one.
    rb.forceActivationState(body.allowSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    rb.activate(true);
    // addRigidBody sets the world's gravity only on dynamic bodies; keep it current after a switch.
    rb.setGravity(toBt(m_gravity));
    body.inWorld = true;
}

void BulletPhysicsWorld::removeBodyFromWorld(Body& body) {
    if (body.inWorld && body.rigid) {
        m_world->removeRigidBody(body.rigid.get());
    }
    body.inWorld = false;
}

// Makes the compound anew from the enabled solid colliders, in creation order, and swaps it in.
// The body is out of the world meanwhile, because its bounds, pairs and contacts all depend on the
// shape. Coming back refreshes mass and inertia and wakes the body. Changes to a solid collider
// and to the centre of mass of a moving body all end here.
void BulletPhysicsWorld::rebuildBody(Body& body) {
    if (!body.rigid) {
        return;
    }
    removeBodyFromWorld(body);
    auto compound = std::make_unique<btCompoundShape>();
    body.compoundOrder.clear();
    bool materialSet = false;
    for (uint32_t cid : body.colliders) {
        const Collider* collider = findCollider(ColliderId{cid});
        if (!collider || collider->object || !collider->enabled) {
            continue;
        }
        // Collider poses are relative to the body's origin, but compound children to the centre of
        // mass. A collider at (0, 1, 0) on a body with its centre at (0, 0.4, 0) becomes a child
        // at (0, 0.6, 0).
        compound->addChildShape(translation(-body.centerOfMass) * toBt(collider->localPose),
                                collider->shape.get());
        body.compoundOrder.push_back(cid);
        if (!materialSet) {
            // Bullet keeps one friction per body; the first solid collider's material wins.
            body.rigid->setFriction(collider->friction);
            body.rigid->setRestitution(collider->restitution);
            materialSet = true;
        }
    }
    // A lone collider at the centre of mass needs no compound; Bullet's direct shape pairs are
    // much cheaper than compound ones. Child index 0 still maps to it.
    btCollisionShape* shape = compound.get();
    if (compound->getNumChildShapes() == 1) {
        const btTransform& child = compound->getChildTransform(0);
        if (child.getOrigin().fuzzyZero() && child.getRotation().angle(btQuaternion::getIdentity()) < 1e-6f) {
            shape = compound->getChildShape(0);
        }
    }
    // Must come before the next line, which frees the old compound the rigid body may still point
    // at.
    body.rigid->setCollisionShape(shape);
    // Kept even when the rigid body uses the lone shape directly, since updateMassProperties
    // counts its children and takes the inertia from it.
    body.compound = std::move(compound);
    updateMassProperties(body);
    addBodyToWorld(body);
}

// Switches a moving body between being driven by the solver and by targets. Queued target, queued
// force and velocities are dropped, so it starts the new mode at rest where it stands. It may stay
// in m_pending, where step() then finds nothing to do for it. The type given at creation does not
// change.
void BulletPhysicsWorld::setKinematic(BodyId id, bool kinematic) {
    Body* body = findBody(id);
    if (!body || !body->rigid || body->kinematic == kinematic) {
        return;
    }
    removeBodyFromWorld(*body);
    btRigidBody& rb = *body->rigid;
    body->kinematic = kinematic;
    body->hasTarget = false;
    body->pendingForce = glm::vec3(0.0f);
    if (kinematic) {
        rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    // Resets the interpolation frame too, so Bullet derives no velocity from the last step.
    rb.setCenterOfMassTransform(rb.getWorldTransform());
    updateMassProperties(*body);
    addBodyToWorld(*body);
    placeAttachedObjects(*body);
}

bool BulletPhysicsWorld::isKinematic(BodyId id) const {
    const Body* body = findBody(id);
    return body && body->kinematic;
}

// On a kinematic body the value is only stored, as Bullet is given zero mass until the body turns
// dynamic. mass() returns the stored value in either mode.
void BulletPhysicsWorld::setMass(BodyId id, float massKg) {
    Body* body = findBody(id);
    if (!body || !body->rigid) {
        return;
    }
    if (!(massKg > 0.0f) || !std::isfinite(massKg)) {
        logError("physics: ignored mass {} for body {}", massKg, id.value);
        return;
    }
    body->massKg = massKg;
    updateMassProperties(*body);
}

float BulletPhysicsWorld::mass(BodyId id) const {
    const Body* body = findBody(id);
    return body ? body->massKg : 0.0f;
}

// Moves the centre of mass without moving the body: the pose is read with the old offset and
// written back with the new one. Compound children are relative to the centre, so they have to be
// rebuilt. Attached triggers stay put, because the body's own pose is the same as before.
void BulletPhysicsWorld::setCenterOfMass(BodyId id, const glm::vec3& localPoint) {
    Body* body = findBody(id);
    if (!body || !finite(localPoint)) {
        return;
    }
    if (!body->rigid) {
        body->centerOfMass = localPoint;
        return;
    }
    // Has to be read before centerOfMass changes, since currentPose takes off whatever offset is
    // stored.
    PhysicsPose pose = currentPose(*body);
    btVector3 linear = body->rigid->getLinearVelocity();
    btVector3 angular = body->rigid->getAngularVelocity();
    body->centerOfMass = localPoint;
    setRigidPose(*body, pose, true);
    rebuildBody(*body);
    if (!body->kinematic) {
        body->rigid->setLinearVelocity(linear);
        body->rigid->setAngularVelocity(angular);
    }
}

// Forces add up until the next step(), which applies their sum through all of its sub-steps and
// then forgets it. The body is woken, as Bullet does not move a sleeping one whatever force it
// carries.
void BulletPhysicsWorld::addForce(BodyId id, const glm::vec3& forceN) {
    Body* body = findBody(id);
    if (!body || !body->rigid || body->kinematic || !finite(forceN)) {
        return;
    }
    body->pendingForce += forceN;
    body->rigid->activate(true);
    queuePending(*body);
}

// Changes the velocity at once instead of being queued, by impulse over mass: 50 Ns on a body of
// 10 kg adds 5 m/s.
void BulletPhysicsWorld::addImpulse(BodyId id, const glm::vec3& impulseNs) {
    Body* body = findBody(id);
    if (!body || !body->rigid || body->kinematic || !finite(impulseNs)) {
        return;
    }
    body->rigid->applyCentralImpulse(toBt(impulseNs));
    body->rigid->activate(true);
}

// Velocity of the centre of mass, read live from Bullet; a static or unknown body gives zero.
glm::vec3 BulletPhysicsWorld::linearVelocity(BodyId id) const {
    const Body* body = findBody(id);
    return body && body->rigid ? toGlm(body->rigid->getLinearVelocity()) : glm::vec3(0.0f);
}

void BulletPhysicsWorld::setLinearVelocity(BodyId id, const glm::vec3& velocityMps) {
    Body* body = findBody(id);
    if (!body || !body->rigid || body->kinematic || !finite(velocityMps)) {
        return;
    }
    body->rigid->setLinearVelocity(toBt(velocityMps));
    body->rigid->activate(true);
}

glm::vec3 BulletPhysicsWorld::angularVelocity(BodyId id) const {
    const Body* body = findBody(id);
    return body && body->rigid ? toGlm(body->rigid->getAngularVelocity()) : glm::vec3(0.0f);
}

void BulletPhysicsWorld::setAngularVelocity(BodyId id, const glm::vec3& radiansPerSecond) {
    Body* body = findBody(id);
    if (!body || !body->rigid || body->kinematic || !finite(radiansPerSecond)) {
        return;
    }
    body->rigid->setAngularVelocity(toBt(radiansPerSecond));
    body->rigid->activate(true);
}

// Null for static and unknown bodies. The pointer holds until destroyBody, as a rebuild swaps the
// shape and not the rigid body. Its world transform is at the centre of mass, not at the pose that
// bodyTransform returns.
btRigidBody* BulletPhysicsWorld::bulletBody(BodyId id) {
    Body* body = findBody(id);
    return body ? body->rigid.get() : nullptr;
}

// Shapes only how the body turns, not what it collides with. Half extents (1, 0.5, 2) make a box
// of 2 by 1 by 4 metres; at 12 kg its inertia is 12 / 12 * (1 + 16) = 17 about x, 20 about y and 5
// about z.
void BulletPhysicsWorld::setInertiaFromBox(BodyId id, const glm::vec3& halfExtents) {
    Body* body = findBody(id);
    if (!body || !body->rigid || !finite(halfExtents) ||
        glm::any(glm::lessThanEqual(halfExtents, glm::vec3(0.0f)))) {
        return;
    }
    body->inertiaBox = halfExtents;
    updateMassProperties(*body);
}

void BulletPhysicsWorld::setSleepingAllowed(BodyId id, bool allowed) {
    Body* body = findBody(id);
    if (!body || !body->rigid) {
        return;
    }
    body->allowSleep = allowed;
    body->rigid->forceActivationState(allowed ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    // Also sets Bullet's idle timer back to zero, so a body that may sleep again counts its still
    // time from now.
    body->rigid->activate(true);
}

// Names the body behind a Bullet object. A rigid body carries the id itself, while a trigger or
// static collider is looked up first. Standalone colliders give a null id, as do null pointers and
// untagged objects.
BodyId BulletPhysicsWorld::bodyOf(const btCollisionObject* object) const {
    if (!object) {
        return {};
    }
    if (object->getUserIndex() == kTagBody) {
        return BodyId{static_cast<uint32_t>(object->getUserIndex2())};
    }
    if (object->getUserIndex() == kTagCollider) {
        const Collider* collider = findCollider(ColliderId{static_cast<uint32_t>(object->getUserIndex2())});
        return collider ? collider->body : BodyId{};
    }
    return {};
}

// Names the collider behind a contact or ray hit. The child index counts only for rigid bodies,
// whose object may stand for several colliders. An index that fits none of several children gives
// a null id rather than a wrong collider.
ColliderId BulletPhysicsWorld::colliderOf(const btCollisionObject* object, int childIndex) const {
    if (!object) {
        return {};
    }
    if (object->getUserIndex() == kTagCollider) {
        return ColliderId{static_cast<uint32_t>(object->getUserIndex2())};
    }
    if (object->getUserIndex() == kTagBody) {
        const Body* body = findBody(BodyId{static_cast<uint32_t>(object->getUserIndex2())});
        // With colliders 4, 5 and 7, of which 5 is a trigger, compoundOrder is {4, 7}, so child 1
        // is collider 7.
        if (body && childIndex >= 0 && childIndex < static_cast<int>(body->compoundOrder.size())) {
            return ColliderId{body->compoundOrder[childIndex]};
        }
        // A compound with a single child reports it even when Bullet leaves the index unset.
        if (body && body->compoundOrder.size() == 1) {
            return ColliderId{body->compoundOrder[0]};
        }
    }
    return {};
}

// A listener is kept once, however often it is added. Only the pointer is stored and the
// destructor still calls it, so a listener that goes before the world must remove itself first.
void BulletPhysicsWorld::addListener(BulletStepListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void BulletPhysicsWorld::removeListener(BulletStepListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// ---------------------------------------------------------------- colliders

ColliderId BulletPhysicsWorld::createCollider(BodyId bodyId, const ColliderDesc& desc) {
    // Everything is checked before an id is taken or a map touched, so a refused collider leaves
    // nothing behind. A null body id makes a standalone collider placed in world space, whereas an
    // id that names no body is an error.
    Body* body = nullptr;
    if (!bodyId.isNull()) {
        body = findBody(bodyId);
        if (!body) {
            logError("physics: collider with user id {} names unknown body {}", desc.userId, bodyId.value);
            return {};
        }
    }
    if (!finite(desc.localPose.position)) {
        logError("physics: collider with user id {} has a non-finite position", desc.userId);
        return {};
    }
    auto collider = std::make_unique<Collider>();
    switch (desc.shape) {
    case ColliderShape::Box:
        if (!finite(desc.halfExtents) || glm::any(glm::lessThanEqual(desc.halfExtents, glm::vec3(0.0f)))) {
            logError("physics: box collider with user id {} has half extents ({}, {}, {})", desc.userId,
                     desc.halfExtents.x, desc.halfExtents.y, desc.halfExtents.z);
            return {};
        }
        collider->shape = std::make_unique<btBoxShape>(toBt(desc.halfExtents));
        break;
    case ColliderShape::Capsule: {
        if (!(desc.radius > 0.0f) || !std::isfinite(desc.radius) || !std::isfinite(desc.height)) {
            logError("physics: capsule collider with user id {} has radius {} and height {}", desc.userId,
                     desc.radius, desc.height);
            return {};
        }
        // Bullet's capsule height is the cylinder between the caps.
        float cylinder = std::max(0.0f, desc.height - 2.0f * desc.radius);
        // A height of 1.8 with a radius of 0.3 leaves a cylinder of 1.2. A height below twice the
        // radius leaves 0, in effect a sphere.
        collider->shape = std::make_unique<btCapsuleShape>(desc.radius, cylinder);
        break;
    }
    case ColliderShape::Mesh: {
        if (body && body->type != BodyType::Static) {
            logError("physics: mesh collider with user id {} on a moving body; meshes are static only",
                     desc.userId);
            return {};
        }
        if (desc.indices.empty() || desc.indices.size() % 3 != 0 || desc.vertices.empty()) {
            logError("physics: mesh collider with user id {} has {} vertices and {} indices", desc.userId,
                     desc.vertices.size(), desc.indices.size());
            return {};
        }
        for (const auto& v : desc.vertices) {
            if (!finite(v)) {
                logError("physics: mesh collider with user id {} has a non-finite vertex", desc.userId);
                return {};
            }
            collider->meshVertices.insert(collider->meshVertices.end(), {v.x, v.y, v.z});
        }
        for (uint32_t index : desc.indices) {
            // Bullet does not check indices, so one past the end would have it read beyond the
            // vertex buffer.
            if (index >= desc.vertices.size()) {
                logError("physics: mesh collider with user id {} has index {} past its {} vertices",
                         desc.userId, index, desc.vertices.size());
                return {};
            }
            collider->meshIndices.push_back(static_cast<int>(index));
        }
        // Made only after both buffers are complete, because it keeps pointers into them and a
        // later insertion could move their storage. The strides are in bytes.
        collider->mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(collider->meshIndices.size() / 3), collider->meshIndices.data(), 3 * sizeof(int),
            static_cast<int>(desc.vertices.size()), collider->meshVertices.data(), 3 * sizeof(float));
        // Builds the tree over the triangles right away, with quantised bounds, so the cost of a
        // large mesh falls here and not in the first step.
        collider->shape = std::make_unique<btBvhTriangleMeshShape>(collider->mesh.get(), true);
        break;
    }
    }
    collider->id = ColliderId{m_nextColliderId++};
    collider->userId = desc.userId;
    collider->body = bodyId;
    collider->trigger = desc.isTrigger;
    collider->localPose = {desc.localPose.position, glm::normalize(desc.localPose.rotation)};
    collider->friction = desc.friction;
    collider->restitution = desc.restitution;
    Collider& ref = *collider;
    m_colliderById.resize(ref.id.value + 1, nullptr);
    m_colliderById[ref.id.value] = &ref;
    m_colliders.emplace(ref.id.value, std::move(collider));

    // A trigger needs its own object because Bullet's contact response is a flag of the whole
    // object, not of a compound child. Colliders without a moving body have no compound to go
    // into.
    bool separate = ref.trigger || !body || !body->rigid;
    if (separate) {
        ref.object = std::make_unique<btCollisionObject>();
        ref.object->setCollisionShape(ref.shape.get());
        ref.object->setUserIndex(kTagCollider);
        ref.object->setUserIndex2(static_cast<int>(ref.id.value));
        ref.object->setFriction(ref.friction);
        ref.object->setRestitution(ref.restitution);
        bool moving = body && body->rigid;
        // A trigger on a moving body is kinematic to Bullet: its transform is written from outside
        // whenever the body moves, and no contact pushes it.
        int flags = moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        if (ref.trigger) {
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        }
        ref.object->setCollisionFlags(flags);
        // Placed before it is added, so the broadphase gets the right bounds from the start.
        placeColliderObject(ref);
        addColliderObject(ref);
    }
    if (body) {
        body->colliders.push_back(ref.id.value);
        if (!separate) {
            rebuildBody(*body);
        } else if (body->rigid) {
            // m_withAttachments holds just the moving bodies that have something to carry, so the
            // sub-steps need not look at the others. A body enters it with its first attached
            // collider.
            if (body->attached.empty()) {
                m_withAttachments.push_back(body);
            }
            body->attached.push_back(&ref);
        }
    }
    return ref.id;
}

// A disabled collider stays out of the world until setColliderEnabled brings it here again.
void BulletPhysicsWorld::addColliderObject(Collider& collider) {
    if (collider.inWorld || !collider.object || !collider.enabled) {
        return;
    }
    const Body* body = findBody(collider.body);
    bool moving = body && body->rigid;
    // A solid collider with an object of its own belongs to a static body or to none, so the
    // static group fits it without a further test.
    int group = kGroupStatic;
    int mask = kMaskStatic;
    if (collider.trigger) {
        group = moving ? kGroupTriggerMoving : kGroupTriggerFixed;
        mask = moving ? kMaskTriggerMoving : kMaskTriggerFixed;
    }
    m_world->addCollisionObject(collider.object.get(), group, mask);
    // A trigger on a moving body stays awake, so that a sleeping body inside it keeps being
    // reported. One that stays where it is sleeps like the static geometry: Bullet then leaves
    // its bounds alone in every sub-step (placing it updates them), and a pair of it with something
    // asleep keeps the contacts it last found, which stay true while neither moves.
    collider.object->forceActivationState(collider.trigger && moving ? DISABLE_DEACTIVATION
                                                                     : ISLAND_SLEEPING);
    collider.inWorld = true;
}

void BulletPhysicsWorld::removeColliderObject(Collider& collider) {
    if (collider.inWorld && collider.object) {
        m_world->removeCollisionObject(collider.object.get());
    }
    collider.inWorld = false;
}

void BulletPhysicsWorld::placeColliderObject(Collider& collider) {
    placeColliderOn(collider, findBody(collider.body), true);
}

// The world pose is the body's pose times the local one, or the local one alone without a body.
// For a moving body this reads Bullet's live transform and not currentPose, which during the
// sub-steps is still that of the last step.
void BulletPhysicsWorld::placeColliderOn(Collider& collider, const Body* body, bool updateAabb) {
    if (!collider.object) {
        return;
    }
    btTransform local = toBt(collider.localPose);
    if (body) {
        btTransform bodyPose = body->rigid
                                   ? body->rigid->getWorldTransform() * translation(-body->centerOfMass)
                                   : toBt(body->staticPose);
        collider.object->setWorldTransform(bodyPose * local);
    } else {
        collider.object->setWorldTransform(local);
    }
    if (collider.inWorld && updateAabb) {
        m_world->updateSingleAabb(collider.object.get());
    }
    if (collider.inWorld && collider.trigger && !(body && body->rigid)) {
        // A fixed trigger sleeps, and Bullet looks at no pair of two sleeping objects: one placed
        // over (or off) a sleeping body is woken for the next step, so that step finds what it now
        // overlaps; it sleeps again after the step with the contacts it found.
        collider.object->forceActivationState(ACTIVE_TAG);
        // Ids rather than pointers, so a trigger destroyed before the step ends is simply not
        // found. One placed twice is listed twice, which only repeats the same change of state.
        m_wokenFixedTriggers.push_back(collider.id);
    }
}

// Brings the colliders that have their own objects to the body's present pose. A moving body keeps
// them in attached; a static one has them all in colliders. The sub-steps pass false for the
// bounds, as Bullet refreshes those of awake objects itself.
void BulletPhysicsWorld::placeAttachedObjects(Body& body, bool updateAabbs) {
    for (Collider* collider : body.attached) {
        placeColliderOn(*collider, &body, updateAabbs);
    }
    if (!body.rigid) { // a static body's colliders are not in `attached`
        for (uint32_t cid : body.colliders) {
            Collider* collider = findCollider(ColliderId{cid});
            if (collider && collider->object) {
                placeColliderObject(*collider);
            }
        }
    }
}

void BulletPhysicsWorld::destroyCollider(ColliderId id) {
    Collider* collider = findCollider(id);
    if (!collider) {
        return;
    }
    removeColliderObject(*collider);
    Body* body = findBody(collider->body);
    bool inCompound = !collider->object;
    // Holds the record, and so the shape, until the method returns. It is out of both maps before
    // the rebuild, so rebuildBody no longer finds it.
    std::unique_ptr<Collider> keep = std::move(m_colliders[id.value]);
    m_colliderById[id.value] = nullptr;
    m_colliders.erase(id.value);
    if (body) {
        body->colliders.erase(std::remove(body->colliders.begin(), body->colliders.end(), id.value),
                              body->colliders.end());
        if (std::erase(body->attached, keep.get()) > 0 && body->attached.empty()) {
            std::erase(m_withAttachments, body);
        }
        if (inCompound) {
            rebuildBody(*body); // the old compound still points at the shape until this is done
        }
    }
}

bool BulletPhysicsWorld::hasCollider(ColliderId id) const {
    return findCollider(id) != nullptr;
}

// For a collider with its own object, being disabled means being out of the world. For a compound
// child, the rebuild leaves the disabled shape out, so the body's inertia changes with it unless
// an inertia box is set.
void BulletPhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
    Collider* collider = findCollider(id);
    if (!collider || collider->enabled == enabled) {
        return;
    }
    collider->enabled = enabled;
    if (collider->object) {
        if (enabled) {
            placeColliderObject(*collider);
            addColliderObject(*collider);
        } else {
            removeColliderObject(*collider);
        }
    } else if (Body* body = findBody(collider->body)) {
        rebuildBody(*body);
    }
}

bool BulletPhysicsWorld::isColliderEnabled(ColliderId id) const {
    const Collider* collider = findCollider(id);
    return collider && collider->enabled;
}

bool BulletPhysicsWorld::isTrigger(ColliderId id) const {
    const Collider* collider = findCollider(id);
    return collider && collider->trigger;
}

uint64_t BulletPhysicsWorld::colliderUserId(ColliderId id) const {
    const Collider* collider = findCollider(id);
    return collider ? collider->userId : 0;
}

BodyId BulletPhysicsWorld::colliderBody(ColliderId id) const {
    const Collider* collider = findCollider(id);
    return collider ? collider->body : BodyId{};
}

// Moving a compound child costs a rebuild of the whole body and wakes it, whereas an object of its
// own is merely placed again.
void BulletPhysicsWorld::setColliderLocalPose(ColliderId id, const PhysicsPose& pose) {
    Collider* collider = findCollider(id);
    if (!collider || !finite(pose.position)) {
        return;
    }
    collider->localPose = {pose.position, glm::normalize(pose.rotation)};
    if (collider->object) {
        placeColliderObject(*collider);
    } else if (Body* body = findBody(collider->body)) {
        rebuildBody(*body);
    }
}

// ---------------------------------------------------------------- simulation

void BulletPhysicsWorld::setGravity(const glm::vec3& gravityMps2) {
    if (!finite(gravityMps2)) {
        return;
    }
    m_gravity = gravityMps2;
    m_world->setGravity(toBt(gravityMps2));
    // Bullet's own setter passes over sleeping bodies, so each one is given the new gravity here
    // and woken to feel it.
    for (auto& [id, body] : m_bodies) {
        if (body->rigid) {
            body->rigid->setGravity(toBt(gravityMps2));
            body->rigid->activate(true);
        }
    }
}

// Advances the world by kStepSeconds in kSubsteps equal parts. Listeners are called before the
// step, before each sub-step and after the new poses are recorded, so afterStep already sees them
// through bodyTransform. The trigger events are built after that call, so during afterStep those
// of the step before still stand.
void BulletPhysicsWorld::step() {
    for (auto* listener : m_listeners) {
        listener->beforeStep();
    }
    // Only bodies given a target or a force have work before the sub-steps, in id order so that it is
    // done the same way every run.
    std::sort(m_pending.begin(), m_pending.end(), [](const Body* a, const Body* b) { return a->id < b->id; });
    // Must run before the loop below, since mayMeetDynamicBody tests against the boxes gathered
    // here.
    collectAwakeDynamicBoxes();
    for (Body* body : m_pending) {
        if (body->hasTarget) {
            body->rigid->activate(true);
            body->targetStart = currentPose(*body);
            body->sweep = mayMeetDynamicBody(*body);
        }
    }

    // Poses set before a sub-step need no broadphase update of their own: kinematic bodies and
    // triggers never sleep, and Bullet updates the bounds of every awake object before it looks for
    // pairs.
    const float substep = kStepSeconds / kSubsteps;
    for (int i = 0; i < kSubsteps; ++i) {
        for (Body* body : m_pending) {
            if (body->hasTarget && (body->sweep || i == 0)) {
                // A swept body passes through evenly spaced poses: with four sub-steps, t would be
                // 0.25, 0.5, 0.75 and 1, ending on the target itself. Any other body goes all the
                // way in the first sub-step and rests there for the remaining ones.
                float t = body->sweep ? static_cast<float>(i + 1) / kSubsteps : 1.0f;
                setRigidPose(*body, interpolate(body->targetStart, body->target, t), false, false);
            }
            // Applied in each sub-step because Bullet clears a body's forces at the end of every
            // stepSimulation call; given once, the force would act for a fraction of the step
            // only.
            if (!body->kinematic && body->pendingForce != glm::vec3(0.0f)) {
                body->rigid->applyCentralForce(toBt(body->pendingForce));
            }
        }
        // Called once this sub-step's targets and forces are set and before Bullet runs, so forces
        // a listener puts on a Bullet body count in this very sub-step.
        for (auto* listener : m_listeners) {
            listener->beforeSubstep(substep);
        }
        for (Body* body : m_withAttachments) {
            // A kinematic body moves only to its targets (or by a teleport, which places its
            // attachments itself); a dynamic one moves in every sub-step it is awake.
            const bool moves =
                body->kinematic ? body->hasTarget && (body->sweep || i == 0) : body->rigid->isActive();
            if (moves) {
                placeAttachedObjects(*body, false);
            }
        }
        // maxSubSteps 0: exactly one Bullet step of `substep` seconds, no accumulator of its own.
        m_dispatcher->skipTriggerPairs = i + 1 < kSubsteps;
        m_world->stepSimulation(substep, 0);
    }
    m_dispatcher->skipTriggerPairs = false;
    // Cleared only now, as every sub-step reads these values.
    for (Body* body : m_pending) {
        body->pendingForce = glm::vec3(0.0f);
        body->hasTarget = false;
        body->pending = false;
    }
    m_pending.clear();

    // Bodies the step did not move (asleep, or awake but still) keep their poses; once their
    // interpolation has caught up (settled), a sleeping one costs one flag here.
    m_moved.clear();
    for (RigidEntry& entry : m_rigidBodies) {
        if (entry.settled && !entry.rigid->isActive()) {
            continue; // a teleport unsettles the body
        }
        Body* body = entry.body;
        const btTransform& world = entry.rigid->getWorldTransform();
        // An exact comparison is enough, as a transform that nothing wrote to is the same bit for
        // bit.
        if (!body->placed && world == body->lastWorld) {
            // One still step lets the interpolation catch up. A body that went from x = 1 to 2 and
            // then stops has 1 and 2 after the moving step and 2 and 2 after this one; without the
            // line it would be drawn sliding from 1 to 2 again and again.
            body->previousPose = body->currentPose;
            entry.settled = true;
            continue;
        }
        body->lastWorld = world;
        body->previousPose = body->currentPose;
        body->currentPose = currentPose(*body);
        entry.settled = false;
        body->placed = false;
        // The sub-steps place a dynamic body's triggers before Bullet moves it, which leaves them
        // one sub-step behind. This brings them to the final pose and refreshes their bounds.
        if (!body->kinematic) {
            placeAttachedObjects(*body); // a kinematic body's were placed with it
        }
        // m_rigidBodies is in id order, so this list is too.
        m_moved.push_back(body->id);
    }
    for (auto* listener : m_listeners) {
        listener->afterStep();
    }
    buildTriggerEvents();
    for (ColliderId id : m_wokenFixedTriggers) {
        // Looked up again, since the collider may have been destroyed or taken out of the world
        // after it was woken.
        if (Collider* collider = findCollider(id); collider && collider->object && collider->inWorld) {
            collider->object->forceActivationState(ISLAND_SLEEPING);
        }
    }
    m_wokenFixedTriggers.clear();
    ++m_stepCount;
}

// Gathers the bounds of the awake dynamic bodies, grown by the way each may go in this step, for
// mayMeetDynamicBody. With nothing pending there is no kinematic target to judge, so it stops
// early.
void BulletPhysicsWorld::collectAwakeDynamicBoxes() {
    m_dynamicBoxes.clear();
    m_sweepAll = false;
    if (m_pending.empty()) {
        return;
    }
    for (const RigidEntry& entry : m_rigidBodies) {
        if (entry.body->kinematic || !entry.body->inWorld || !entry.rigid->isActive()) {
            continue;
        }
        // Tested before adding, so kMaxDynamicBoxes boxes still fit and the next one gives up.
        // This bounds the work, since every kinematic target is compared with each box.
        if (m_dynamicBoxes.size() == kMaxDynamicBoxes) {
            m_sweepAll = true; // a crowd of moving bodies: every kinematic body is swept
            return;
        }
        const btBroadphaseProxy* proxy = entry.rigid->getBroadphaseHandle();
        if (!proxy) {
            continue;
        }
        // Where it may get to in this step, with room to spare.
        const glm::vec3 reach(kSweepMarginMetres + entry.rigid->getLinearVelocity().length() * kStepSeconds);
        // Grown on every side and not just along the motion, so a bounce within the step stays
        // inside. At 10 m/s and a step of 0.02 s, for example, each side would move out by 0.2 m
        // plus the margin.
        m_dynamicBoxes.push_back({toGlm(proxy->m_aabbMin) - reach, toGlm(proxy->m_aabbMax) + reach});
    }
}

bool BulletPhysicsWorld::mayMeetDynamicBody(const Body& body) const {
    // A kinematic body pushes what it meets with the velocity of each sub-step, so it is swept
    // through them where a dynamic body could be in its way; elsewhere nothing feels that velocity,
    // and it goes to its target at once.
    if (m_sweepAll) {
        return true;
    }
    const btBroadphaseProxy* proxy = body.rigid->getBroadphaseHandle();
    if (m_dynamicBoxes.empty() || !proxy) {
        return false;
    }
    // Growing the start bounds by the full distance on every side covers the start, the target and
    // the way between them, whatever the direction.
    const glm::vec3 reach(kSweepMarginMetres +
                          glm::distance(body.targetStart.position, body.target.position));
    const glm::vec3 lo = toGlm(proxy->m_aabbMin) - reach, hi = toGlm(proxy->m_aabbMax) + reach;
    for (const auto& [boxLo, boxHi] : m_dynamicBoxes) {
        // Boxes overlap when their ranges do on all three axes; merely touching counts too.
        if (glm::all(glm::lessThanEqual(lo, boxHi)) && glm::all(glm::lessThanEqual(boxLo, hi))) {
            return true;
        }
    }
    return false;
}

// Reads the contact manifolds as the last sub-step left them and enters each overlap of an enabled
// trigger with an enabled solid collider. Several contacts of one pair share a key, so the pair is
// entered once.
void BulletPhysicsWorld::collectTriggerPairs(std::map<PairKey, PairInfo>& out) const {
    int count = m_dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = m_dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        auto triggerOf = [this](const btCollisionObject* object) -> const Collider* {
            // Triggers are the objects without contact response: a flag, before any lookup.
            if (object->hasContactResponse() || object->getUserIndex() != kTagCollider) {
                return nullptr;
            }
            const Collider* c = findCollider(ColliderId{static_cast<uint32_t>(object->getUserIndex2())});
            return c && c->trigger && c->enabled ? c : nullptr;
        };
        const Collider* triggerA = triggerOf(a);
        const Collider* triggerB = triggerOf(b);
        // Equal when neither side is a trigger or both are; only a trigger against a solid is
        // reported.
        if ((triggerA != nullptr) == (triggerB != nullptr)) {
            continue;
        }
        const Collider* trigger = triggerA ? triggerA : triggerB;
        const btCollisionObject* other = triggerA ? b : a;
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Manifolds keep points a little apart (the breaking threshold); only overlap counts.
            if (point.getDistance() >= 0.0f) {
                continue;
            }
            // Index 0 of a contact belongs to the manifold's first object and index 1 to its
            // second, so the solid's child index is on the side that is not the trigger's. It is
            // read per point, since one manifold can hold contacts with several children of a
            // compound.
            int childIndex = triggerA ? point.m_index1 : point.m_index0;
            ColliderId otherId = colliderOf(other, childIndex);
            const Collider* otherCollider = findCollider(otherId);
            if (!otherCollider || !otherCollider->enabled || otherCollider->trigger) {
                continue;
            }
            // The user ids are copied, so that a later Exit can still name both sides after one of
            // the colliders has been destroyed.
            out[{trigger->id.value, otherId.value}] = PairInfo{trigger->userId, otherCollider->userId};
        }
    }
}

// Compares this step's overlaps with the last step's: a pair in both gives Stay, one only in the
// new map Enter, one only in the old map Exit. With (1,5) and (2,6) before and (1,5) and (2,4)
// now, the events are Stay (1,5), Enter (2,4), Exit (2,6). The list is replaced in every step.
void BulletPhysicsWorld::buildTriggerEvents() {
    std::map<PairKey, PairInfo> now;
    collectTriggerPairs(now);
    m_events.clear();
    auto emit = [this](TriggerPhase phase, const PairKey& key, const PairInfo& info) {
        m_events.push_back(
            {phase, ColliderId{key.first}, ColliderId{key.second}, info.triggerUserId, info.otherUserId});
    };
    // Both maps are sorted by (trigger, other): one merge pass yields the events in that order.
    auto oldIt = m_overlaps.begin();
    auto newIt = now.begin();
    while (oldIt != m_overlaps.end() || newIt != now.end()) {
        if (newIt == now.end() || (oldIt != m_overlaps.end() && oldIt->first < newIt->first)) {
            emit(TriggerPhase::Exit, oldIt->first, oldIt->second);
            ++oldIt;
        } else if (oldIt == m_overlaps.end() || newIt->first < oldIt->first) {
            emit(TriggerPhase::Enter, newIt->first, newIt->second);
            ++newIt;
        } else {
            emit(TriggerPhase::Stay, newIt->first, newIt->second);
            ++oldIt;
            ++newIt;
        }
    }
    // Last, because the Exit events above are read from the old map.
    m_overlaps = std::move(now);
}

namespace {

/// The closest hit of a segment: boxes are met exactly where the segment enters them (compounds by
/// their boxes), other shapes by Bullet's own ray test (a GJK convex cast). Candidates come from the
/// broadphase, filtered as Bullet's ray callbacks filter them.
class PlainRay final : public btBroadphaseRayCallback {
public:
    // Fills in what Bullet's tree walk needs to test a ray against bounds. The segment must have a
    // length, as the direction is divided by it; raycast turns away equal ends beforehand.
    PlainRay(const btVector3& from, const btVector3& to, int group, int mask, const btCollisionObject* skip)
        : m_from(from), m_to(to), m_group(group), m_mask(mask), m_skip(skip) {
        btVector3 direction = to - from;
        const btScalar length = direction.length();
        direction /= length;
        for (int i = 0; i < 3; ++i) {
            // A zero component gets a huge finite inverse instead of a division by zero. The sign
            // tells the bounds test which of two opposite faces the ray meets first.
            m_rayDirectionInverse[i] =
                direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = length;
    }

    /// Objects refused besides the skipped one (the ignored body's own trigger objects).
    std::function<bool(const btCollisionObject*)> refuse;

    // Tests one candidate against the best hit so far. The fraction only ever shrinks, so the
    // order of candidates matters for exact ties alone, where the first one stays.
    bool process(const btBroadphaseProxy* proxy) override {
        if (fraction == 0) {
            return false; // nothing can be closer
        }
        if (!(proxy->m_collisionFilterGroup & m_mask) || !(m_group & proxy->m_collisionFilterMask)) {
            return true;
        }
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == m_skip || (refuse && refuse(object))) {
            return true;
        }
        test(object, object->getCollisionShape(), object->getWorldTransform(), -1);
        return true;
    }

    // Starts at the end of the segment. A hit must be strictly nearer, so touching something
    // exactly at the end point does not count.
    btScalar fraction = 1;
    const btCollisionObject* object = nullptr;
    int childIndex = -1;
    btVector3 normal{0, 1, 0};

private:
    // Tests one shape at its world transform, going down into compounds. The child index is -1 at
    // the top and then that of the outermost compound's child, which is what compoundOrder is
    // indexed by; deeper compounds pass it on unchanged.
    void test(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& at, int child) {
        switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const auto* box = static_cast<const btBoxShape*>(shape);
            // In the box's own frame the box is centred and aligned with the axes. A rigid
            // transform keeps fractions along a segment, so f also holds in the world, and only
            // the normal has to be turned back.
            const btTransform toLocal = at.inverse();
            btScalar f = 0;
            btVector3 n;
            if (segmentEntersBox(toLocal * m_from, toLocal * m_to, box->getHalfExtentsWithMargin(), f, n) &&
                f < fraction) {
                hit(o, child, f, at.getBasis() * n);
            }
            break;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                test(o, compound->getChildShape(i), at * compound->getChildTransform(i),
                     child < 0 ? i : child);
            }
            break;
        }
        default: {
            btCollisionWorld::ClosestRayResultCallback other(m_from, m_to);
            // Starting from the best fraction lets Bullet drop anything farther away than the hit
            // already found.
            other.m_closestHitFraction = fraction;
            other.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), m_from),
                                            btTransform(btQuaternion::getIdentity(), m_to),
                                            const_cast<btCollisionObject*>(o), shape, at, other);
            if (other.hasHit() && other.m_closestHitFraction < fraction) {
                hit(o, child, other.m_closestHitFraction, other.m_hitNormalWorld);
            }
            break;
        }
        }
    }
    void hit(const btCollisionObject* o, int child, btScalar f, const btVector3& n) {
        fraction = f;
        object = o;
        childIndex = child;
        normal = n;
    }

    btVector3 m_from, m_to;
    int m_group, m_mask;
    const btCollisionObject* m_skip;
};

} // namespace

// Chooses which of the two paths in raycast later calls take. Only the plain one makes use of
// gathered candidates.
void BulletPhysicsWorld::setRayTest(RayTest rayTest) {
    m_rayTest = rayTest;
}

// Fills a candidate set for the raycast overload that takes one, so that many rays in one region
// need not each go through the broadphase.
void BulletPhysicsWorld::gatherRayCandidates(const glm::vec3& boxMin, const glm::vec3& boxMax,
                                             RayCandidates& candidates) const {
    candidates.gather(static_cast<btDbvtBroadphase&>(*m_broadphase), boxMin, boxMax);
}

std::optional<RaycastHit> BulletPhysicsWorld::raycast(const glm::vec3& from, const glm::vec3& to,
                                                      const RaycastOptions& options) const {
    return raycast(from, to, options, nullptr);
}

// Returns the closest hit, or nothing for a miss, non-finite ends or a segment without length.
// near is a shortcut and may be null: when it does not cover the segment, the whole broadphase is
// asked instead.
std::optional<RaycastHit> BulletPhysicsWorld::raycast(const glm::vec3& from, const glm::vec3& to,
                                                      const RaycastOptions& options,
                                                      const RayCandidates* near) const {
    if (!finite(from) || !finite(to) || from == to) {
        return std::nullopt;
    }
    // The ignored body's solids are its Bullet body; its triggers (objects of their own) are only
    // met when triggers are asked for.
    const Body* ignored = options.ignoreBody.isNull() ? nullptr : findBody(options.ignoreBody);
    // Null for an ignored static body, which has no rigid body; its colliders are then turned away
    // one by one through refuse.
    const btCollisionObject* skip = ignored ? ignored->rigid.get() : nullptr;
    const BodyId ignore = options.ignoreBody;
    auto refuse = [this, ignore](const btCollisionObject* object) {
        return !ignore.isNull() && object->getUserIndex() == kTagCollider && bodyOf(object) == ignore;
    };
    // The refusal needs a collider lookup per object, so it is used only where it can matter: when
    // triggers may be hit, or when the ignored body's solids are objects of their own.
    const bool refuseOthers = !ignore.isNull() && (options.hitTriggers || !skip);
    const int mask = options.hitTriggers ? kGroupAll : kGroupSolids;

    const btCollisionObject* object = nullptr;
    int childIndex = -1;
    btScalar fraction = 1;
    btVector3 normal(0, 1, 0);
    btVector3 point;
    if (m_rayTest == RayTest::Plain) {
        // Every collision mask defined above contains the dynamic group, so a ray in that group
        // leaves the choice of what it meets to mask alone.
        PlainRay ray(toBt(from), toBt(to), kGroupDynamic, mask, skip);
        if (refuseOthers) {
            ray.refuse = refuse;
        }
        if (near && near->covers(toBt(from), toBt(to))) {
            near->rayTest(toBt(from), ray);
        } else {
            m_world->getBroadphase()->rayTest(toBt(from), toBt(to), ray);
        }
        if (!ray.object) {
            return std::nullopt;
        }
        object = ray.object;
        childIndex = ray.childIndex;
        fraction = ray.fraction;
        normal = ray.normal;
        point = toBt(from).lerp(toBt(to), fraction);
    } else {
        // Bullet's closest-hit callback with the same refusals as PlainRay, and a record of the
        // child that was hit.
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
            const btCollisionObject* skip = nullptr;
            std::function<bool(const btCollisionObject*)> refuse;
            int childIndex = -1;
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                return ClosestRayResultCallback::needsCollision(proxy) && o != skip && !(refuse && refuse(o));
            }
            // Bullet reports a result only when it is nearer than the one before, so the index
            // written last belongs to the closest hit.
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                                     bool normalInWorldSpace) override {
                // For a compound, Bullet puts the child index into the triangle index.
                childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
                return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
            }
        };
        Callback callback(toBt(from), toBt(to));
        callback.skip = skip;
        if (refuseOthers) {
            callback.refuse = refuse;
        }
        callback.m_collisionFilterGroup = kGroupDynamic;
        callback.m_collisionFilterMask = mask;
        // The default sub-simplex ray test is off by centimetres on large boxes (a ground slab);
        // GJK is within a millimetre.
        callback.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        m_world->rayTest(toBt(from), toBt(to), callback);
        if (!callback.hasHit()) {
            return std::nullopt;
        }
        object = callback.m_collisionObject;
        childIndex = callback.childIndex;
        fraction = callback.m_closestHitFraction;
        normal = callback.m_hitNormalWorld;
        point = callback.m_hitPointWorld;
    }
    RaycastHit hit;
    // Found first, as the user id below is looked up through it.
    hit.collider = colliderOf(object, childIndex);
    hit.body = bodyOf(object);
    hit.colliderUserId = colliderUserId(hit.collider);
    hit.point = toGlm(point);
    hit.normal = glm::normalize(toGlm(normal));
    // The fraction is of the whole segment: 0.25 on a ray of 20 metres is a distance of 5.
    hit.distance = glm::length(to - from) * float(fraction);
    return hit;
}

} // namespace eng
