/*
 * Stands in for a simulated world by storing what it is told and handing it back. Poses, masses,
 * velocities and collider flags can be read again, while forces, centres of mass and collider
 * local poses are dropped. The only thing a step produces is the list of bodies placed since the
 * step before, which is what PhysicsSystem reads after stepping. Trigger events stay empty and
 * raycasts miss.
 */
#pragma once
#include "engine/physics/physics_world.h"

#include <map>
#include <set>

namespace eng {

/// PhysicsWorld for headless runs that need no physics: bodies and colliders are kept with their
/// poses, velocities and flags, but nothing moves, nothing collides and no trigger reports anything.
class NullPhysicsWorld final : public PhysicsWorld {
public:
    BodyId createBody(const BodyDesc& desc) override;
    void destroyBody(BodyId body) override;
    bool hasBody(BodyId body) const override { return m_bodies.count(body.value) != 0; }
    uint64_t bodyUserId(BodyId body) const override;
    BodyType bodyType(BodyId body) const override;
    PhysicsPose bodyTransform(BodyId body) const override;
    void setBodyTransform(BodyId body, const PhysicsPose& pose) override;
    /// Moves the body at once (there is no simulation to spread the move over).
    void moveKinematic(BodyId body, const PhysicsPose& pose) override;
    // No earlier pose is kept to blend from, so alpha has no effect and the current pose is the
    // answer.
    PhysicsPose interpolatedTransform(BodyId body, float alpha) const override { return bodyTransform(body); }
    void setKinematic(BodyId body, bool kinematic) override;
    bool isKinematic(BodyId body) const override;
    void setMass(BodyId body, float massKg) override;
    float mass(BodyId body) const override;
    void setCenterOfMass(BodyId body, const glm::vec3& localPoint) override {}
    // Forces and impulses do not reach the stored velocities; linearVelocity() changes through
    // setLinearVelocity() and is zeroed by setKinematic().
    void addForce(BodyId body, const glm::vec3& forceN) override {}
    void addImpulse(BodyId body, const glm::vec3& impulseNs) override {}
    glm::vec3 linearVelocity(BodyId body) const override;
    void setLinearVelocity(BodyId body, const glm::vec3& velocityMps) override;
    glm::vec3 angularVelocity(BodyId body) const override;
    void setAngularVelocity(BodyId body, const glm::vec3& radiansPerSecond) override;

    ColliderId createCollider(BodyId body, const ColliderDesc& desc) override;
    void destroyCollider(ColliderId collider) override { m_colliders.erase(collider.value); }
    bool hasCollider(ColliderId collider) const override { return m_colliders.count(collider.value) != 0; }
    void setColliderEnabled(ColliderId collider, bool enabled) override;
    bool isColliderEnabled(ColliderId collider) const override;
    bool isTrigger(ColliderId collider) const override;
    uint64_t colliderUserId(ColliderId collider) const override;
    BodyId colliderBody(ColliderId collider) const override;
    void setColliderLocalPose(ColliderId collider, const PhysicsPose& pose) override {}

    /// Nothing moves by itself: the moved bodies are those whose pose was set since the last step.
    void step() override;
    const std::vector<TriggerEvent>& triggerEvents() const override { return m_events; }
    // The reference stays bound to the same vector, whose contents the next step() replaces.
    const std::vector<BodyId>& movedBodies() const override { return m_moved; }
    uint64_t stepCount() const override { return m_stepCount; }
    // Gravity is only kept for reading back, as PhysicsSystem::pushPoses does when it works out
    // its holding force.
    void setGravity(const glm::vec3& gravityMps2) override { m_gravity = gravityMps2; }
    glm::vec3 gravity() const override { return m_gravity; }
    std::optional<RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to,
                                      const RaycastOptions& options = {}) const override {
        return std::nullopt;
    }

private:
    // The type is fixed at creation, while `kinematic` can change later for a body that is not
    // static.
    struct Body {
        BodyType type = BodyType::Dynamic;
        bool kinematic = false;
        float massKg = 1.0f;
        uint64_t userId = 0;
        PhysicsPose pose;
        glm::vec3 linearVelocity{0.0f};
        glm::vec3 angularVelocity{0.0f};
    };
    // createCollider() fills this by position, so the order of the fields matters.
    struct Collider {
        BodyId body;
        bool trigger = false;
        bool enabled = true;
        uint64_t userId = 0;
    };
    // The pointer stays good while other bodies come and go, since std::map does not move its
    // elements; it ends with its own body.
    Body* find(BodyId id);
    const Body* find(BodyId id) const;

    std::map<uint32_t, Body> m_bodies;
    std::map<uint32_t, Collider> m_colliders;
    // Counting starts at 1, so 0 is not the first id handed out.
    uint32_t m_nextBodyId = 1;
    uint32_t m_nextColliderId = 1;
    uint64_t m_stepCount = 0;
    glm::vec3 m_gravity{0.0f, -9.81f, 0.0f};
    std::vector<TriggerEvent> m_events;
    std::set<uint32_t> m_placed; // bodies given a pose since the last step
    std::vector<BodyId> m_moved;
};

} // namespace eng
