/*
 * Keeps the scene's Rigidbody and Collider components matched with bodies and colliders in a
 * PhysicsWorld. Attaching only queues work; sync() then makes the bodies first and binds the
 * colliders to them. A step runs sync, client callbacks, pushing of moved objects into the world,
 * the world's own step, pulling of body poses back into transforms, and trigger hooks, in that
 * order. The pose last agreed with the world is kept on each Rigidbody, and comparing against it
 * tells a move made by code from one made by the simulation. The render queries use the same
 * comparison to choose between interpolated and plain poses.
 */
#include "engine/physics/physics_system.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/null_physics_world.h"
#include "engine/physics/null_vehicle_sim.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

namespace eng {

namespace {

PhysicsPose objectPose(const GameObject& o) {
    return {o.transform().position(), o.transform().rotation()};
}

// Positions are compared per axis. The absolute dot product makes q and -q equal, as they are the
// same rotation; for an angle t between the rotations the second term is 1 - cos(t/2), so the
// limit lies near a twentieth of a degree.
bool samePose(const PhysicsPose& a, const PhysicsPose& b) {
    constexpr float kPositionEpsilon = 1e-5f;
    constexpr float kRotationEpsilon = 1e-7f;
    return glm::all(glm::lessThanEqual(glm::abs(a.position - b.position), glm::vec3(kPositionEpsilon))) &&
           1.0f - std::abs(glm::dot(a.rotation, b.rotation)) <= kRotationEpsilon;
}

glm::mat4 poseMatrix(const PhysicsPose& p) {
    return glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(p.rotation);
}

// The lengths of the matrix's axis columns are the scale, so the sign is lost: a mirrored axis
// scaled by -2 reads as 2.
glm::vec3 worldScale(const GameObject& o) {
    const glm::mat4& m = o.transform().localToWorld();
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

/// The collider's frame in its body's frame (or in the world when `body` is null), with the object's
/// world scale applied to its centre.
PhysicsPose colliderPose(const Collider& c, const GameObject* body) {
    const Transform& t = c.gameObject().transform();
    const glm::vec3 centreWorld = glm::vec3(t.localToWorld() * glm::vec4(c.center, 1.0f));
    PhysicsPose world{centreWorld, t.rotation()};
    if (!body) {
        return world;
    }
    const PhysicsPose b = objectPose(*body);
    const glm::quat inv = glm::inverse(b.rotation);
    // The offset is turned into the body's axes but not divided by its scale, so it stays in world
    // units. With the body at x = 10 turned 90 degrees about Y and the centre at x = 12, the
    // offset (2, 0, 0) becomes (0, 0, 2).
    return {inv * (world.position - b.position), glm::normalize(inv * world.rotation)};
}

bool sameScale(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(1e-5f)));
}

bool wantsTriggers(const Component& c) {
    // A component without type information is kept in, since nothing says whether it has the
    // hooks.
    return !c.type() || (c.type()->hooks & kHookTrigger) != 0;
}

/// Calls the trigger hook on the active, enabled components of `object`.
void tell(GameObject& object, TriggerPhase phase, Collider& other) {
    // The components are listed before any hook runs (a hook may add or remove some); a few fit in
    // place, so the common object costs no allocation per pair and step.
    constexpr size_t kInPlace = 8;
    std::array<Handle, kInPlace> inPlace;
    std::vector<Handle> more;
    size_t count = 0;
    for (const auto& c : object.components()) {
        if (!wantsTriggers(*c)) {
            continue;
        }
        if (count < kInPlace) {
            inPlace[count] = c->handle();
        } else {
            more.push_back(c->handle());
        }
        ++count;
    }
    for (size_t i = 0; i < count; ++i) {
        // With ten listed components, 0 to 7 come from the array and 8 and 9 are more[0] and
        // more[1].
        const Handle h = i < kInPlace ? inPlace[i] : more[i - kInPlace];
        // Looked up again for each call, because an earlier hook may have destroyed or disabled
        // this component.
        auto* c = static_cast<Component*>(object.engine().handles().get(h));
        if (!c || !c->isActiveAndEnabled()) {
            continue;
        }
        Engine& engine = object.engine();
        switch (phase) {
        case TriggerPhase::Enter:
            engine.callHook(*c, "onTriggerEnter", [&] { c->onTriggerEnter(other); });
            break;
        case TriggerPhase::Stay:
            engine.callHook(*c, "onTriggerStay", [&] { c->onTriggerStay(other); });
            break;
        case TriggerPhase::Exit:
            engine.callHook(*c, "onTriggerExit", [&] { c->onTriggerExit(other); });
            break;
        }
    }
}

} // namespace

// A world or vehicle sim passed by pointer is not owned and must outlive the system, whose
// destructor still calls into the world. A null one is replaced by an owned null version, so both
// pointers are set from here on.
PhysicsSystem::PhysicsSystem(PhysicsWorld* world, VehicleSim* vehicles)
    : m_world(world), m_vehicles(vehicles) {
    if (!m_world) {
        m_ownWorld = std::make_unique<NullPhysicsWorld>();
        m_world = m_ownWorld.get();
    }
    if (!m_vehicles) {
        m_ownVehicles = std::make_unique<NullVehicleSim>();
        m_vehicles = m_ownVehicles.get();
    }
}

// Takes ownership of both; the raw pointers are set last, once any missing one has been filled in.
PhysicsSystem::PhysicsSystem(std::unique_ptr<PhysicsWorld> world, std::unique_ptr<VehicleSim> vehicles)
    : m_ownWorld(std::move(world)), m_ownVehicles(std::move(vehicles)) {
    if (!m_ownWorld) {
        m_ownWorld = std::make_unique<NullPhysicsWorld>();
    }
    if (!m_ownVehicles) {
        m_ownVehicles = std::make_unique<NullVehicleSim>();
    }
    m_world = m_ownWorld.get();
    m_vehicles = m_ownVehicles.get();
}

PhysicsSystem::~PhysicsSystem() {
    // Walks a copy because detachClient() erases from m_clients. Clients go first, while the
    // bodies and colliders their own objects may use are still in the world.
    for (PhysicsClient* client : std::vector<PhysicsClient*>(m_clients)) {
        detachClient(*client);
    }
    // The components live on after the system, so their ids and back pointers are reset; otherwise
    // they would point at a system that is gone, and adopt() of a later one would skip them. No
    // exit hooks are called here.
    for (Collider* c : m_colliders) {
        m_world->destroyCollider(c->m_id);
        c->m_id = {};
        c->m_system = nullptr;
        c->m_bindQueued = false;
        // Another listener may have been set since, and that one is left alone.
        if (c->transform().listener() == this) {
            c->transform().setListener(nullptr);
        }
    }
    for (Rigidbody* rb : m_bodies) {
        m_world->destroyBody(rb->m_body);
        rb->m_body = {};
        rb->m_system = nullptr;
        if (rb->transform().listener() == this) {
            rb->transform().setListener(nullptr);
        }
    }
}

PhysicsSystem* PhysicsSystem::find(const Engine& engine) {
    return engine.findSystem<PhysicsSystem>();
}

Collider* PhysicsSystem::colliderFromUserId(const Engine& engine, uint64_t userId) {
    // The id is a component handle in number form. One that no longer resolves, or that names
    // another kind of component, gives null.
    auto* c = static_cast<Component*>(const_cast<Engine&>(engine).handles().get(userIdToHandle(userId)));
    return c ? dynamic_cast<Collider*>(c) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Membership

void PhysicsSystem::attach(Rigidbody& body) {
    if (body.m_system == this) {
        return;
    }
    body.m_system = this;
    noteBodiesChanged();
    m_bodies.push_back(&body);
    // With several Rigidbodies on one object, the one attached last holds the slot.
    m_byObject.at(body.gameObject().handle()).body = &body;
    // The world body is not made here but in the next sync(), so m_body can stay null for a while
    // after attaching.
    m_bodiesDirty = true;
    // Colliders on this object and below it may now belong to this body instead of one higher up
    // or none.
    queueBindBelow(body.gameObject());
}

void PhysicsSystem::detach(Rigidbody& body) {
    if (body.m_system != this) {
        return;
    }
    // Destroying the body takes its colliders with it; they are rebound (as static colliders or to
    // another body above) at the next sync.
    m_world->destroyBody(body.m_body);
    body.m_body = {};
    body.m_system = nullptr;
    noteBodiesChanged();
    std::erase(m_bodies, &body);
    // m_floating holds plain pointers that pushPoses() follows, so the body has to leave it now.
    if (body.m_floating) {
        std::erase(m_floating, &body);
        body.m_floating = false;
    }
    const Handle object = body.gameObject().handle();
    // The slot may belong to a second Rigidbody on the object, which then keeps it.
    if (ObjectSlots::Entry* e = m_byObject.find(object); e && e->body == &body) {
        e->body = nullptr;
        // Another enabled Rigidbody on the same object takes over the slot.
        for (Rigidbody* rb : m_bodies) {
            if (&rb->gameObject() == &body.gameObject()) {
                e->body = rb;
                break;
            }
        }
        m_byObject.dropIfEmpty(object);
    }
    queueBindBelow(body.gameObject());
    unwatchIfUnused(body.gameObject());
}

void PhysicsSystem::attach(Collider& collider) {
    if (collider.m_system == this) {
        return;
    }
    collider.m_system = this;
    collider.m_id = {};
    m_colliders.push_back(&collider);
    m_byObject.at(collider.gameObject().handle()).colliders.push_back(&collider);
    // The world collider is made when the queue is worked off in sync(); until then m_id is null.
    queueBind(collider);
}

void PhysicsSystem::detach(Collider& collider) {
    if (collider.m_system != this) {
        return;
    }
    m_world->destroyCollider(collider.m_id);
    collider.m_id = {};
    collider.m_boundRigidbody = {};
    std::erase(m_colliders, &collider);
    if (ObjectSlots::Entry* e = m_byObject.find(collider.gameObject().handle())) {
        std::erase(e->colliders, &collider);
        m_byObject.dropIfEmpty(collider.gameObject().handle());
    }
    // sync() follows the queued pointers, so a collider that leaves must not stay in the queue.
    if (collider.m_bindQueued) {
        std::erase(m_bindQueue, &collider);
        collider.m_bindQueued = false;
    }
    // Calls exit hooks, so it comes once the collider is out of the world, the lists and the
    // queue. m_system is still set, because tellSide() uses it to choose how the body above is
    // found.
    endOverlaps(collider);
    collider.m_system = nullptr;
    // Has to follow the clearing of m_system: a collider that still names this system would count
    // as a reason to keep listening.
    unwatchIfUnused(collider.gameObject());
}

void PhysicsSystem::queueBind(Collider& collider) {
    // The flag keeps a collider in the queue at most once, however many changes ask for a rebind.
    if (collider.m_system == this && !collider.m_bindQueued) {
        collider.m_bindQueued = true;
        m_bindQueue.push_back(&collider);
    }
}

void PhysicsSystem::queueBindBelow(GameObject& object) {
    // Goes through the whole subtree, also past other Rigidbodies. Colliders whose body turns out
    // unchanged are left as they are by bindCollider().
    for (Collider* c : object.getComponents<Collider>()) {
        queueBind(*c);
    }
    for (Transform* child : object.transform().children()) {
        queueBindBelow(child->gameObject());
    }
}

void PhysicsSystem::queueMove(GameObject& object) {
    // Handles are noted instead of pointers, so an object destroyed before the next push is simply
    // not found. Duplicates are allowed.
    m_moved.push_back(object.handle());
}

void PhysicsSystem::transformMoved(Transform& transform) {
    m_moved.push_back(transform.gameObject().handle());
}

void PhysicsSystem::watch(GameObject& object) {
    if (object.transform().listener() != this) {
        object.transform().setListener(this);
    }
}

void PhysicsSystem::unwatchIfUnused(GameObject& object) {
    if (object.transform().listener() != this) {
        return;
    }
    // One listener serves all components of the object, so it stays while any Rigidbody or
    // Collider here still belongs to this system.
    for (const auto& c : object.components()) {
        const auto* rb = dynamic_cast<const Rigidbody*>(c.get());
        const auto* collider = dynamic_cast<const Collider*>(c.get());
        if ((rb && rb->m_system == this) || (collider && collider->m_system == this)) {
            return;
        }
    }
    object.transform().setListener(nullptr);
}

void PhysicsSystem::attachClient(PhysicsClient& client) {
    if (client.m_physicsSystem == this) {
        return;
    }
    // A client belongs to one system at a time. Leaving the old one first lets it remove its
    // objects there before it joins here.
    if (client.m_physicsSystem) {
        client.m_physicsSystem->detachClient(client);
    }
    client.m_physicsSystem = this;
    m_clients.push_back(&client);
}

void PhysicsSystem::detachClient(PhysicsClient& client) {
    if (client.m_physicsSystem != this) {
        return;
    }
    client.physicsReleased();
    client.m_physicsSystem = nullptr;
    std::erase(m_clients, &client);
}

void PhysicsSystem::endOverlaps(Collider& collider) {
    const uint64_t self = handleToUserId(collider.handle());
    // The pairs are taken out of m_overlaps before any hook runs. A hook may detach further
    // colliders and change the set, which would break the iteration, and a pair already removed
    // cannot be ended twice.
    std::vector<PairKey> ended;
    for (auto it = m_overlaps.begin(); it != m_overlaps.end();) {
        if (it->first == self || it->second == self) {
            ended.push_back(*it);
            it = m_overlaps.erase(it);
        } else {
            ++it;
        }
    }
    const bool selfDestroyed = collider.isDestroyed();
    for (const PairKey& key : ended) {
        // The collider may be on either side of the key: for the pair (7, 9) and self 9, the other
        // one is 7.
        Collider* other = colliderFromUserId(collider.engine(), key.first == self ? key.second : key.first);
        if (!other) {
            continue;
        }
        // A destroyed collider may still resolve by its handle; it gets no hook itself, but the
        // surviving side is told about it.
        if (!other->isDestroyed()) {
            tellSide(*other, TriggerPhase::Exit, collider);
        }
        if (!selfDestroyed) {
            tellSide(collider, TriggerPhase::Exit, *other);
        }
    }
}

void PhysicsSystem::tellSide(Collider& self, TriggerPhase phase, Collider& other) {
    // Tells the collider's own object and, for a child collider, its body's object.
    GameObject& own = self.gameObject();
    Rigidbody* rb = self.m_system == this ? bodyAbove(self) : nullptr;
    if (!rb) {
        rb = self.attachedRigidbody(); // a body outside this system (or none)
    }
    tell(own, phase, other);
    // When the body sits on the collider's own object, that object has already been told, and a
    // second call would run its hooks twice.
    if (rb && &rb->gameObject() != &own && !rb->gameObject().isDestroyed()) {
        tell(rb->gameObject(), phase, other);
    }
}

// Takes in what is in the scene but belongs to no system yet. Running it again for another scene
// is harmless, as members are skipped. Bodies and colliders must be active and enabled themselves,
// while for clients only the object's activity is checked.
void PhysicsSystem::adopt(Engine& engine) {
    m_adopted = true;
    engine.forEachObject([this](GameObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed()) {
            return;
        }
        for (Rigidbody* rb : o.getComponents<Rigidbody>()) {
            if (!rb->m_system && rb->isActiveAndEnabled()) {
                attach(*rb);
            }
        }
        for (Collider* c : o.getComponents<Collider>()) {
            if (!c->m_system && c->isActiveAndEnabled()) {
                attach(*c);
            }
        }
        for (PhysicsClient* client : o.getComponents<PhysicsClient>()) {
            if (!client->m_physicsSystem) {
                attachClient(*client);
            }
        }
    });
}

void PhysicsSystem::sceneLoaded(Engine& engine) {
    adopt(engine);
    // Makes the world objects at once, so raycasts can find the loaded colliders before the first
    // step.
    sync();
}

// ---------------------------------------------------------------------------------------------
// World objects

void PhysicsSystem::createBody(Rigidbody& rb) {
    BodyDesc d;
    d.type = rb.m_kinematic ? BodyType::Kinematic : BodyType::Dynamic;
    d.massKg = rb.m_massKg;
    d.pose = objectPose(rb.gameObject());
    d.linearDamping = std::clamp(rb.drag, 0.0f, 1.0f);
    d.angularDamping = std::clamp(rb.angularDrag, 0.0f, 1.0f);
    d.allowSleep = rb.allowSleep;
    // pullPoses() goes from a moved world body back to its Rigidbody through this id.
    d.userId = handleToUserId(rb.handle());
    rb.m_body = m_world->createBody(d);
    // The pose the world now has. pushBody(), pullPoses() and the render queries compare with it
    // to see who moved the object.
    rb.m_lastPose = d.pose;
    watch(rb.gameObject());
    noteGravity(rb);
}

// Puts a body with gravity switched off on the list of those held up, once. Leaving the list is
// handled in pushPoses(), when the switch is found on again.
void PhysicsSystem::noteGravity(Rigidbody& rb) {
    if (!rb.useGravity && !rb.m_floating) {
        rb.m_floating = true;
        m_floating.push_back(&rb);
    }
}

// Finds the body that should carry the collider without walking up the hierarchy each time. While
// neither the hierarchy revision nor m_bodyRevision has changed since the marks were stored, the
// body it is bound to is still the right one.
Rigidbody* PhysicsSystem::bodyAbove(Collider& c) {
    const uint64_t hierarchy = c.engine().hierarchyRevision();
    if (c.m_aboveHierarchy == hierarchy && c.m_aboveBodies == m_bodyRevision) {
        return componentAs<Rigidbody>(static_cast<Component*>(c.engine().handles().get(c.m_boundRigidbody)));
    }
    Rigidbody* rb = c.attachedRigidbody();
    if (rb && rb->m_system != this) {
        rb = nullptr; // a body outside this system cannot carry the collider
    }
    // The marks vouch for m_boundRigidbody, so they are renewed only if it matches. With a
    // different body found, renewing them would make the next call return the old one, and the
    // rebind would be missed.
    if ((rb ? rb->handle() : Handle{}) == c.m_boundRigidbody) {
        c.m_aboveHierarchy = hierarchy;
        c.m_aboveBodies = m_bodyRevision;
    }
    return rb;
}

// Makes the world collider agree with the body above it: kept when it exists and the body is the
// same, otherwise destroyed and made anew. A collider with no body is created in world space.
void PhysicsSystem::bindCollider(Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    if (rb && rb->m_system != this) {
        rb = nullptr; // a body outside this system cannot carry the collider
    }
    c.m_aboveHierarchy = c.engine().hierarchyRevision();
    c.m_aboveBodies = m_bodyRevision;
    const Handle rbHandle = rb ? rb->handle() : Handle{};
    const bool inWorld = !c.m_id.isNull() && m_world->hasCollider(c.m_id);
    if (inWorld && c.m_boundRigidbody == rbHandle) {
        return;
    }
    if (inWorld) {
        m_world->destroyCollider(c.m_id);
    }
    c.m_id = {};
    // Recorded before the returns below, so the marks set above hold even when no shape gets made.
    c.m_boundRigidbody = rbHandle;
    // After a failure, later binds stop here while the flag is set, so a bad shape is not tried
    // again on each one.
    if (c.m_shapeFailed) {
        return;
    }
    ColliderDesc d;
    const glm::vec3 scale = worldScale(c.gameObject());
    if (!c.describeShape(d, scale)) {
        c.m_shapeFailed = true;
        return;
    }
    d.isTrigger = c.isTrigger;
    d.friction = c.friction;
    d.restitution = c.restitution;
    d.userId = handleToUserId(c.handle());
    d.localPose = colliderPose(c, rb ? &rb->gameObject() : nullptr);
    c.m_id = m_world->createCollider(rb ? rb->m_body : BodyId{}, d);
    c.m_lastLocalPose = d.localPose;
    // The scale is part of the shape, so pushCollider() compares with this to know when a new
    // shape is needed.
    c.m_lastScale = scale;
    watch(c.gameObject());
    if (c.m_id.isNull()) {
        c.m_shapeFailed = true; // the world logged why
    }
}

// Brings the world up to date with the attached components. Bodies come before colliders, because
// a collider is created with the id of its body and would otherwise get a null one.
void PhysicsSystem::sync() {
    // A full refresh: it looks at all bodies and queues all colliders, and both then take the
    // usual path below.
    if (m_dirty) {
        m_dirty = false;
        m_bodiesDirty = true;
        for (Collider* c : m_colliders) {
            queueBind(*c);
        }
    }
    if (m_bodiesDirty) {
        m_bodiesDirty = false;
        for (Rigidbody* rb : m_bodies) {
            // A body the world no longer has is made again, as well as one never made.
            if (rb->m_body.isNull() || !m_world->hasBody(rb->m_body)) {
                createBody(*rb);
            }
        }
    }
    // Binding never attaches or detaches components, so the queue only shrinks here.
    std::vector<Collider*> queue;
    queue.swap(m_bindQueue);
    for (Collider* c : queue) {
        c->m_bindQueued = false;
        bindCollider(*c);
    }
}

void PhysicsSystem::pushBody(Rigidbody& rb) {
    const PhysicsPose pose = objectPose(rb.gameObject());
    noteGravity(rb);
    // The object can be listed as moved with its pose unchanged; telling the world would then
    // disturb the body for nothing.
    if (samePose(pose, rb.m_lastPose)) {
        return; // moved back, or only children moved
    }
    // A kinematic body is swept to where its object went, pushing what is in the way; a jump farther
    // than a body could travel in a step is a teleport, not a sweep.
    if (rb.m_kinematic &&
        glm::distance(pose.position, rb.m_lastPose.position) <= Rigidbody::kTeleportMetres) {
        m_world->moveKinematic(rb.m_body, pose);
    } else {
        // Also taken by a dynamic body that code has moved, at any distance.
        m_world->setBodyTransform(rb.m_body, pose);
    }
    rb.m_lastPose = pose;
}

// Handles a moved collider by the smallest change that will do: a rebind for a new body, a new
// shape for a new scale, otherwise a new local pose, and that only if it differs.
void PhysicsSystem::pushCollider(Collider& c) {
    // A collider that moved may have been re-parented under another body (a passenger getting on
    // the bus) or out from under its own.
    Rigidbody* above = bodyAbove(c);
    if ((above ? above->handle() : Handle{}) != c.m_boundRigidbody) {
        bindCollider(c);
        return;
    }
    const glm::vec3 scale = worldScale(c.gameObject());
    if (!sameScale(scale, c.m_lastScale)) {
        c.refresh(); // a new shape, made at once
        // The collider is bound right here, so an entry in the queue would only have the next
        // sync() look at it again.
        if (c.m_bindQueued) {
            std::erase(m_bindQueue, &c);
            c.m_bindQueued = false;
        }
        bindCollider(c);
        return;
    }
    if (above && &above->gameObject() == &c.gameObject() && !c.m_centerMoved) {
        return; // on its body's own object it keeps its place on the body while its scale stays
    }
    c.m_centerMoved = false;
    const PhysicsPose pose = colliderPose(c, above ? &above->gameObject() : nullptr);
    if (!samePose(pose, c.m_lastLocalPose)) {
        m_world->setColliderLocalPose(c.m_id, pose);
        c.m_lastLocalPose = pose;
    }
}

void PhysicsSystem::pushPoses(Engine& engine) {
    // Bodies without gravity are held up (which keeps them awake, so their moves show it changing).
    const glm::vec3 gravity = m_world->gravity();
    // Switching gravity back on takes a body off the list; flag and list change together, so
    // noteGravity() can add it again later.
    std::erase_if(m_floating, [](Rigidbody* rb) {
        rb->m_floating = !rb->useGravity;
        return rb->useGravity;
    });
    for (Rigidbody* rb : m_floating) {
        if (!rb->m_kinematic) {
            // Cancels the weight for the coming step: with gravity at -9.81 and a mass of 2 kg the
            // force is 19.62 N upward. It is given anew before each step.
            m_world->addForce(rb->m_body, -gravity * m_world->mass(rb->m_body));
        }
    }
    std::vector<Handle> moved;
    // Swapped out, so a move noted while the list is worked through waits for the next push
    // instead of changing the list under the loop.
    moved.swap(m_moved);
    // An object may be listed twice; the second time its pose equals the stored one and nothing
    // more is sent.
    for (Handle h : moved) {
        auto* o = static_cast<GameObject*>(engine.handles().get(h));
        if (!o || o->isDestroyed()) {
            continue;
        }
        if (o->transform().listener() == this) {
            o->transform().acknowledgeMove();
        }
        ObjectSlots::Entry* entry = m_byObject.find(h);
        if (!entry) {
            continue;
        }
        if (entry->body && !entry->body->m_body.isNull()) {
            pushBody(*entry->body);
        }
        // Pushing rebinds at most; it never attaches or detaches a collider (nor makes an entry).
        for (Collider* c : entry->colliders) {
            // A null id means the collider is not bound yet or its shape failed, so there is
            // nothing in the world to move.
            if (!c->m_id.isNull()) {
                pushCollider(*c);
            }
        }
    }
}

// Copies the poses of bodies the step moved into their objects. Kinematic bodies are left out
// because there the object leads and the body follows.
void PhysicsSystem::pullPoses(Engine& engine) {
    // Setting a transform below reports back through transformMoved(), so the entries from this
    // index on come from the pull itself.
    const size_t firstMove = m_moved.size();
    for (BodyId id : m_world->movedBodies()) {
        // The user id is the handle of the Rigidbody that made the body (checked for its generation).
        auto* rb = static_cast<Rigidbody*>(
            static_cast<Component*>(engine.handles().get(userIdToHandle(m_world->bodyUserId(id)))));
        if (!rb || rb->m_system != this || rb->m_body != id || rb->m_kinematic) {
            continue;
        }
        // useGravity may have been switched off without the object moving; a falling body shows up
        // here and is caught.
        noteGravity(*rb);
        const PhysicsPose pose = m_world->bodyTransform(id);
        if (samePose(pose, rb->m_lastPose)) {
            continue; // resting: leave the transform (and its children's caches) alone
        }
        Transform& t = rb->gameObject().transform();
        t.setPosition(pose.position);
        t.setRotation(pose.rotation);
        // Read back from the transform instead of taking `pose`, since going through a parent can
        // round the values. The next comparison is then with what the object really holds, and no
        // false move is seen.
        rb->m_lastPose = objectPose(rb->gameObject());
        // Marks the body as moved by this very step; ridesPulledBody() compares it with the step
        // count.
        rb->m_pulledAt = m_world->stepCount();
    }
    dropPulledMoves(engine, firstMove);
}

// Tells whether an object's move is fully explained by the pull, so that it need not be pushed
// back. Its own body, if it has one, and the bodies of all its colliders in this system must have
// been pulled in this step. An object with neither passes.
bool PhysicsSystem::ridesPulledBody(Engine& engine, const GameObject& object) const {
    const uint64_t step = m_world->stepCount();
    const ObjectSlots::Entry* own = m_byObject.find(object.handle());
    if (own && own->body && own->body->m_pulledAt != step) {
        return false; // a body of its own that the step did not move (a kinematic one under the bus)
    }
    for (const auto& component : object.components()) {
        const auto* c = dynamic_cast<const Collider*>(component.get());
        if (!c || c->m_system != this) {
            continue;
        }
        const auto* body = static_cast<const Component*>(engine.handles().get(c->m_boundRigidbody));
        const auto* rb = componentAs<const Rigidbody>(body);
        // Such a collider is unbound, has no body, or is on a body that stayed put, so its place
        // has changed and must still be pushed.
        if (c->m_id.isNull() || !rb || rb->m_pulledAt != step) {
            return false;
        }
    }
    return true;
}

// Removes the noted moves from `first` on that the pull caused; without this the next step would
// look at each of those objects again. Older entries are kept, as code made those moves.
void PhysicsSystem::dropPulledMoves(Engine& engine, size_t first) {
    // Only the pull ran since `first`: no code moved anything in between, so these objects moved
    // with their bodies and keep their places on them.
    size_t kept = first;
    for (size_t i = first; i < m_moved.size(); ++i) {
        auto* o = static_cast<GameObject*>(engine.handles().get(m_moved[i]));
        if (o && !o->isDestroyed() && o->transform().listener() == this && ridesPulledBody(engine, *o)) {
            o->transform().acknowledgeMove();
            continue;
        }
        // Closes the gaps in place: with `first` at 2, five entries and number 3 dropped, entry 4
        // moves to 3 and the list is cut to four.
        m_moved[kept++] = m_moved[i];
    }
    m_moved.resize(kept);
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsSystem::physicsStep(Engine& engine) {
    // Covers a start without sceneLoaded(), where nothing has been collected yet.
    if (!m_adopted) {
        adopt(engine);
    }
    sync();
    // A client may detach itself or others in its callback, so a copy is walked and each one is
    // looked up before it is called.
    for (PhysicsClient* client : std::vector<PhysicsClient*>(m_clients)) {
        if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end()) { // still here
            client->beforePhysicsStep();
        }
    }
    // Pushing comes before the step so the world starts from where code put things, and pulling
    // after it. Trigger hooks run last and so see the new poses.
    pushPoses(engine);
    m_world->step();
    pullPoses(engine);
    dispatchTriggers(engine);
}

// Turns the world's events into hook calls, one phase per pair and step. The phase depends on
// m_overlaps, the pairs that components have been told about, and not on the phase the world
// reports.
void PhysicsSystem::dispatchTriggers(Engine& engine) {
    // A collider rebuilt during the step (a new body above it, a new shape) ends its old world pair
    // and starts a new one in the same step; keyed by component, that is one pair that stays.
    struct Seen {
        bool present = false; // entered or stayed in this step
        bool exited = false;
    };
    // The map sorts by key, so the order of first appearance is kept here to call the hooks in the
    // order of the events.
    std::vector<PairKey> order;
    std::map<PairKey, Seen> seen;
    for (const TriggerEvent& e : m_world->triggerEvents()) {
        const PairKey key{e.triggerUserId, e.otherUserId};
        auto [it, fresh] = seen.try_emplace(key);
        if (fresh) {
            order.push_back(key);
        }
        if (e.phase == TriggerPhase::Exit) {
            it->second.exited = true;
        } else {
            it->second.present = true;
        }
    }
    for (const PairKey& key : order) {
        const Seen& s = seen[key];
        const bool known = m_overlaps.count(key) != 0;
        Collider* trigger = colliderFromUserId(engine, key.first);
        Collider* other = colliderFromUserId(engine, key.second);
        // Being present outweighs an exit in the same step: a known pair with Exit and Enter gets
        // a single Stay.
        if (s.present) {
            // Either side may have been removed by a callback earlier in this step.
            if (!trigger || !other || trigger->m_system != this || other->m_system != this ||
                trigger->isDestroyed() || other->isDestroyed()) {
                continue;
            }
            const TriggerPhase phase = known ? TriggerPhase::Stay : TriggerPhase::Enter;
            if (!known) {
                // Stored before the hooks run, so if one of them detaches a collider,
                // endOverlaps() finds the pair and sends the exits.
                m_overlaps.insert(key);
            }
            tellSide(*trigger, phase, *other);
            // If the first side's hook ended the pair, the exits have already gone out, and
            // telling the other side of an enter or stay now would come after its exit.
            if (m_overlaps.count(key)) {
                tellSide(*other, phase, *trigger);
            }
        } else if (known) {
            // Removed before the hooks, so a collider detached by one of them does not have the
            // same pair ended again.
            m_overlaps.erase(key);
            if (trigger && other) {
                if (!trigger->isDestroyed()) {
                    tellSide(*trigger, TriggerPhase::Exit, *other);
                }
                if (!other->isDestroyed()) {
                    tellSide(*other, TriggerPhase::Exit, *trigger);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

const Rigidbody* PhysicsSystem::movingBodyAbove(const GameObject& object) const {
    for (const GameObject* o = &object; o; o = o->parent()) {
        const ObjectSlots::Entry* e = m_byObject.find(o->handle());
        if (e && e->body) {
            const Rigidbody* rb = e->body;
            // The nearest body decides. A kinematic one, or one not made yet, ends the search with
            // null even if a dynamic body is higher up.
            return rb->m_kinematic || rb->m_body.isNull() ? nullptr : rb;
        }
    }
    return nullptr;
}

std::optional<PhysicsPose> PhysicsSystem::interpolatedPose(const GameObject& object) const {
    const ObjectSlots::Entry* e = m_byObject.find(object.handle());
    const Rigidbody* rb = e ? e->body : nullptr;
    // If code moved the object since the last step, the world would still blend between old
    // places, so no pose is given.
    if (!rb || rb->m_kinematic || rb->m_body.isNull() || !samePose(objectPose(object), rb->m_lastPose)) {
        return std::nullopt;
    }
    const float alpha = static_cast<float>(std::clamp(object.engine().time().physicsAlpha(), 0.0, 1.0));
    return m_world->interpolatedTransform(rb->m_body, alpha);
}

// Gives the visitor the pose at which to draw each body's object. Dynamic bodies are blended,
// unless code has moved them. A kinematic one is visited only under a moving body, whose blended
// motion it must not inherit. The order is that of the slots, not parent before child.
void PhysicsSystem::forEachRenderPose(float alpha, const Visitor& visit) const {
    m_byObject.forEachBody([&](const Rigidbody& body) {
        const Rigidbody* rb = &body;
        const GameObject& o = rb->gameObject();
        const PhysicsPose now = objectPose(o);
        if (rb->m_kinematic || rb->m_body.isNull()) {
            // Its own body decides where its subtree is drawn, not a moving body above it.
            if (o.parent() && movingBodyAbove(*o.parent())) {
                visit(o, now.position, now.rotation);
            }
            return;
        }
        if (!samePose(now, rb->m_lastPose)) {
            visit(o, now.position, now.rotation); // moved by code since the last step
            return;
        }
        const PhysicsPose drawn = m_world->interpolatedTransform(rb->m_body, alpha);
        visit(o, drawn.position, drawn.rotation);
    });
}

glm::mat4 PhysicsSystem::renderMatrix(const GameObject& object) const {
    const Rigidbody* rb = movingBodyAbove(object);
    if (!rb) {
        // Nothing simulated carries the object, so its transform is already the place to draw it.
        return object.transform().localToWorld();
    }
    const PhysicsPose simulated = objectPose(rb->gameObject());
    if (!samePose(simulated, rb->m_lastPose)) {
        // Moved by code since the last step: the world has not seen the new place yet.
        return object.transform().localToWorld();
    }
    const float alpha = static_cast<float>(std::clamp(object.engine().time().physicsAlpha(), 0.0, 1.0));
    const PhysicsPose drawn = m_world->interpolatedTransform(rb->m_body, alpha);
    // Move the whole subtree by the difference between the drawn and the simulated body pose.
    const glm::mat4 delta = poseMatrix(drawn) * glm::inverse(poseMatrix(simulated));
    // With the body simulated at x = 10 and drawn at x = 9.5, unrotated, the difference is -0.5,
    // and a child at x = 12 is drawn at 11.5.
    return delta * object.transform().localToWorld();
}

std::optional<glm::vec3> PhysicsSystem::firstSolidHit(const glm::vec3& from, const glm::vec3& to,
                                                      const GameObject* ignore) const {
    // The whole body is ignored and not just one object, so a ray starting inside a vehicle does
    // not stop at the vehicle's other colliders.
    const Rigidbody* own = ignore ? ignore->getComponentInParent<Rigidbody>() : nullptr;
    if (auto hit = raycast(from, to, false, own)) {
        return hit->point;
    }
    return std::nullopt;
}

std::optional<PhysicsHit> PhysicsSystem::raycast(const glm::vec3& from, const glm::vec3& to, bool hitTriggers,
                                                 const Rigidbody* ignore) const {
    RaycastOptions options;
    options.hitTriggers = hitTriggers;
    // A body id means something only in its own world; one from another system could name an
    // unrelated body here.
    if (ignore && ignore->m_system == this) {
        options.ignoreBody = ignore->m_body;
    }
    auto hit = m_world->raycast(from, to, options);
    if (!hit) {
        return std::nullopt;
    }
    // The hit carries only a user id, and turning it into a Collider takes the current engine's
    // handles. Without an engine, or if the component is gone, the ray counts as a miss and
    // nothing behind it is looked for.
    Engine* engine = Engine::current();
    Collider* c = engine ? colliderFromUserId(*engine, hit->colliderUserId) : nullptr;
    if (!c) {
        return std::nullopt;
    }
    return PhysicsHit{c, hit->point, hit->normal, hit->distance};
}

} // namespace eng
