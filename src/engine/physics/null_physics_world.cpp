/*
 * Keeps bodies and colliders as plain records in two maps keyed by id value, so callers can
 * create, change and query them with no simulation behind them. A setter given an unknown id does
 * nothing, and a getter then answers with a neutral value such as zero, false or an empty pose.
 * Setting a pose takes effect at once and also notes the id; the next step turns the noted ids
 * into the list of moved bodies.
 */
#include "engine/physics/null_physics_world.h"

namespace eng {

NullPhysicsWorld::Body* NullPhysicsWorld::find(BodyId id) {
    auto it = m_bodies.find(id.value);
    return it == m_bodies.end() ? nullptr : &it->second;
}

const NullPhysicsWorld::Body* NullPhysicsWorld::find(BodyId id) const {
    auto it = m_bodies.find(id.value);
    return it == m_bodies.end() ? nullptr : &it->second;
}

BodyId NullPhysicsWorld::createBody(const BodyDesc& desc) {
    // Ids count up and a destroyed body does not give its id back, so a stale id finds nothing
    // instead of a newer body.
    BodyId id{m_nextBodyId++};
    Body body;
    body.type = desc.type;
    body.kinematic = desc.type == BodyType::Kinematic;
    // The stored mass stays above zero: -5 or 0 becomes 1, while 0.2 is kept.
    body.massKg = desc.massKg > 0.0f ? desc.massKg : 1.0f;
    body.userId = desc.userId;
    body.pose = desc.pose;
    m_bodies.emplace(id.value, body);
    return id;
}

void NullPhysicsWorld::destroyBody(BodyId id) {
    m_bodies.erase(id.value);
    // Colliders go with their body. PhysicsSystem::bindCollider counts on this: hasCollider() is
    // then false, so it makes a new collider.
    std::erase_if(m_colliders, [id](const auto& entry) { return entry.second.body == id; });
}

uint64_t NullPhysicsWorld::bodyUserId(BodyId id) const {
    const Body* body = find(id);
    return body ? body->userId : 0;
}

BodyType NullPhysicsWorld::bodyType(BodyId id) const {
    const Body* body = find(id);
    return body ? body->type : BodyType::Static;
}

PhysicsPose NullPhysicsWorld::bodyTransform(BodyId id) const {
    const Body* body = find(id);
    return body ? body->pose : PhysicsPose{};
}

void NullPhysicsWorld::setBodyTransform(BodyId id, const PhysicsPose& pose) {
    if (Body* body = find(id)) {
        body->pose = pose;
        m_placed.insert(id.value);
    }
}

void NullPhysicsWorld::step() {
    ++m_stepCount;
    m_moved.clear();
    // The set names a body once however often it was placed, so it is reported once, in ascending
    // id order.
    for (uint32_t id : m_placed) {
        // A body may be destroyed after its pose was set, while its id is still in the set.
        if (m_bodies.count(id)) {
            m_moved.push_back(BodyId{id});
        }
    }
    m_placed.clear();
}

void NullPhysicsWorld::moveKinematic(BodyId id, const PhysicsPose& pose) {
    Body* body = find(id);
    // Unlike setBodyTransform(), this ignores a body that is not kinematic at the moment.
    if (body && body->kinematic) {
        body->pose = pose;
        m_placed.insert(id.value);
    }
}

void NullPhysicsWorld::setKinematic(BodyId id, bool kinematic) {
    Body* body = find(id);
    if (!body || body->type == BodyType::Static) {
        return;
    }
    body->kinematic = kinematic;
    // Velocities are cleared whichever way the flag goes, so a body made dynamic again starts at
    // rest.
    body->linearVelocity = glm::vec3(0.0f);
    body->angularVelocity = glm::vec3(0.0f);
}

bool NullPhysicsWorld::isKinematic(BodyId id) const {
    const Body* body = find(id);
    return body && body->kinematic;
}

void NullPhysicsWorld::setMass(BodyId id, float massKg) {
    Body* body = find(id);
    // A mass of zero or less leaves the old one in place, where createBody() would put 1.
    if (body && massKg > 0.0f) {
        body->massKg = massKg;
    }
}

float NullPhysicsWorld::mass(BodyId id) const {
    const Body* body = find(id);
    return body ? body->massKg : 0.0f;
}

glm::vec3 NullPhysicsWorld::linearVelocity(BodyId id) const {
    const Body* body = find(id);
    return body ? body->linearVelocity : glm::vec3(0.0f);
}

void NullPhysicsWorld::setLinearVelocity(BodyId id, const glm::vec3& velocityMps) {
    Body* body = find(id);
    // setKinematic() leaves the type as Dynamic, so the flag has to be tested as well.
    if (body && body->type == BodyType::Dynamic && !body->kinematic) {
        body->linearVelocity = velocityMps;
    }
}

glm::vec3 NullPhysicsWorld::angularVelocity(BodyId id) const {
    const Body* body = find(id);
    return body ? body->angularVelocity : glm::vec3(0.0f);
}

void NullPhysicsWorld::setAngularVelocity(BodyId id, const glm::vec3& radiansPerSecond) {
    Body* body = find(id);
    if (body && body->type == BodyType::Dynamic && !body->kinematic) {
        body->angularVelocity = radiansPerSecond;
    }
}

ColliderId NullPhysicsWorld::createCollider(BodyId body, const ColliderDesc& desc) {
    // A null body is accepted and gives a collider without a body; an id that is not null must
    // name an existing one.
    if (!body.isNull() && !hasBody(body)) {
        return {};
    }
    ColliderId id{m_nextColliderId++};
    m_colliders.emplace(id.value, Collider{body, desc.isTrigger, true, desc.userId});
    return id;
}

void NullPhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
    auto it = m_colliders.find(id.value);
    if (it != m_colliders.end()) {
        it->second.enabled = enabled;
    }
}

bool NullPhysicsWorld::isColliderEnabled(ColliderId id) const {
    auto it = m_colliders.find(id.value);
    return it != m_colliders.end() && it->second.enabled;
}

bool NullPhysicsWorld::isTrigger(ColliderId id) const {
    auto it = m_colliders.find(id.value);
    return it != m_colliders.end() && it->second.trigger;
}

uint64_t NullPhysicsWorld::colliderUserId(ColliderId id) const {
    auto it = m_colliders.find(id.value);
    return it != m_colliders.end() ? it->second.userId : 0;
}

BodyId NullPhysicsWorld::colliderBody(ColliderId id) const {
    auto it = m_colliders.find(id.value);
    return it != m_colliders.end() ? it->second.body : BodyId{};
}

} // namespace eng
