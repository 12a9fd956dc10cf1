/*
 * Keeps a component's mass and kinematic flag and hands motion requests to the physics world.
 * Enabling looks up the PhysicsSystem and attaches to it; disabling detaches again. In between,
 * the velocity, force and impulse calls fetch the body through bodyId(), which syncs the system
 * first. The mass and kinematic setters instead store their value and forward it just when a body
 * already exists.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/engine.h"
#include "engine/core/field_checks.h"
#include "engine/core/log.h"
#include "engine/physics/physics_system.h"

#include <cmath>

namespace eng {

void Rigidbody::setMass(float massKg) {
    if (!std::isfinite(massKg) || massKg <= 0.0f) {
        logError("Rigidbody on '{}': mass {} refused (must be above 0)", gameObject().name(), massKg);
        return;
    }
    m_massKg = massKg;
    // The value is stored first, so a mass set before there is a body is kept; no sync is forced
    // here.
    if (m_system && !m_body.isNull()) {
        m_system->world().setMass(m_body, massKg);
    }
}

void Rigidbody::setKinematic(bool kinematic) {
    m_kinematic = kinematic;
    if (m_system && !m_body.isNull()) {
        m_system->world().setKinematic(m_body, kinematic);
    }
}

BodyId Rigidbody::bodyId() const {
    if (!m_system) {
        return {};
    }
    // Sync must come before m_body is read, since it may create the body that the id refers to.
    m_system->sync();
    return m_body;
}

glm::vec3 Rigidbody::velocity() const {
    BodyId b = bodyId();
    // bodyId() returns a null id when m_system is null, so this one test also guards the
    // dereference of m_system.
    return b.isNull() ? glm::vec3(0.0f) : m_system->world().linearVelocity(b);
}

void Rigidbody::setVelocity(const glm::vec3& velocityMps) {
    if (BodyId b = bodyId(); !b.isNull()) {
        m_system->world().setLinearVelocity(b, velocityMps);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    BodyId b = bodyId();
    return b.isNull() ? glm::vec3(0.0f) : m_system->world().angularVelocity(b);
}

void Rigidbody::setAngularVelocity(const glm::vec3& radiansPerSecond) {
    if (BodyId b = bodyId(); !b.isNull()) {
        m_system->world().setAngularVelocity(b, radiansPerSecond);
    }
}

void Rigidbody::addForce(const glm::vec3& forceN) {
    if (BodyId b = bodyId(); !b.isNull()) {
        m_system->world().addForce(b, forceN);
    }
}

void Rigidbody::addImpulse(const glm::vec3& impulseNs) {
    if (BodyId b = bodyId(); !b.isNull()) {
        m_system->world().addImpulse(b, impulseNs);
    }
}

void Rigidbody::onEnabled() {
    if (PhysicsSystem* s = PhysicsSystem::find(engine())) {
        s->attach(*this);
    }
}

void Rigidbody::onDisabled() {
    if (m_system) {
        m_system->detach(*this);
    }
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    // Mass and isKinematic go through their setters so that a change reaches a live body; the
    // plain fields below are written directly, without forwarding.
    t.name("Rigidbody").property("mass", &Rigidbody::getMass, &Rigidbody::setMass, field_checks::positive);
    t.property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setKinematic);
    t.field("useGravity", &Rigidbody::useGravity).field("drag", &Rigidbody::drag);
    t.field("angularDrag", &Rigidbody::angularDrag).field("allowSleep", &Rigidbody::allowSleep);
    t.op("setKinematic", &Rigidbody::setKinematic).op("isKinematic", &Rigidbody::isKinematic);
    t.op("speed", &Rigidbody::speed).op("AddForce", &Rigidbody::AddForce);
    t.op("SetVelocity", &Rigidbody::SetVelocity);
}

} // namespace eng
