/*
 * Wraps a Bullet world behind the general physics interface and tallies six kinds of call on their
 * way through. The counted methods raise their counter and then forward; the others just forward,
 * so the simulation runs as it would without the wrapper. What is counted is calls, not effects. A
 * test lets its scene settle, calls resetCounts(), runs some frames and then reads the counts.
 */
#pragma once
#include "engine/physics/bullet/bullet_physics_world.h"

namespace physics_test {

/// A Bullet world that counts what the physics system asks of it between steps: teleports, kinematic
/// moves, collider moves, colliders made and destroyed, and body poses read back.
class CountingWorld final : public eng::PhysicsWorld {
public:
    struct Counts {
        int teleports = 0;
        int kinematicMoves = 0;
        int colliderMoves = 0;
        int collidersMade = 0;
        int collidersDestroyed = 0;
        int poseReads = 0;
    };
    // Mutable because bodyTransform() is const and still has to count. A test's own pose reads
    // raise the figures too.
    mutable Counts counts;
    // Assigns in place, so a reference taken to counts before a reset stays valid and shows the
    // new figures.
    void resetCounts() { counts = {}; }

    // For code that needs the concrete Bullet type, such as the vehicle simulation. Calls made
    // through it go past the counters.
    eng::BulletPhysicsWorld& inner() { return m_inner; }

    eng::BodyId createBody(const eng::BodyDesc& d) override { return m_inner.createBody(d); }
    // Leaves collidersDestroyed alone, which covers direct destroyCollider() calls.
    void destroyBody(eng::BodyId b) override { m_inner.destroyBody(b); }
    bool hasBody(eng::BodyId b) const override { return m_inner.hasBody(b); }
    uint64_t bodyUserId(eng::BodyId b) const override { return m_inner.bodyUserId(b); }
    eng::BodyType bodyType(eng::BodyId b) const override { return m_inner.bodyType(b); }
    eng::PhysicsPose bodyTransform(eng::BodyId b) const override {
        ++counts.poseReads;
        return m_inner.bodyTransform(b);
    }
    void setBodyTransform(eng::BodyId b, const eng::PhysicsPose& p) override {
        ++counts.teleports;
        m_inner.setBodyTransform(b, p);
    }
    void moveKinematic(eng::BodyId b, const eng::PhysicsPose& p) override {
        ++counts.kinematicMoves;
        m_inner.moveKinematic(b, p);
    }
    // Does not raise poseReads, which stands for bodyTransform() alone.
    eng::PhysicsPose interpolatedTransform(eng::BodyId b, float alpha) const override {
        return m_inner.interpolatedTransform(b, alpha);
    }
    void setKinematic(eng::BodyId b, bool k) override { m_inner.setKinematic(b, k); }
    bool isKinematic(eng::BodyId b) const override { return m_inner.isKinematic(b); }
    void setMass(eng::BodyId b, float kg) override { m_inner.setMass(b, kg); }
    float mass(eng::BodyId b) const override { return m_inner.mass(b); }
    void setCenterOfMass(eng::BodyId b, const glm::vec3& p) override { m_inner.setCenterOfMass(b, p); }
    void addForce(eng::BodyId b, const glm::vec3& f) override { m_inner.addForce(b, f); }
    void addImpulse(eng::BodyId b, const glm::vec3& i) override { m_inner.addImpulse(b, i); }
    glm::vec3 linearVelocity(eng::BodyId b) const override { return m_inner.linearVelocity(b); }
    void setLinearVelocity(eng::BodyId b, const glm::vec3& v) override { m_inner.setLinearVelocity(b, v); }
    glm::vec3 angularVelocity(eng::BodyId b) const override { return m_inner.angularVelocity(b); }
    void setAngularVelocity(eng::BodyId b, const glm::vec3& w) override { m_inner.setAngularVelocity(b, w); }

    // A rebind shows up here as well as a first binding, since a collider that changes shape or
    // body is made anew.
    eng::ColliderId createCollider(eng::BodyId b, const eng::ColliderDesc& d) override {
        ++counts.collidersMade;
        return m_inner.createCollider(b, d);
    }
    void destroyCollider(eng::ColliderId c) override {
        ++counts.collidersDestroyed;
        m_inner.destroyCollider(c);
    }
    bool hasCollider(eng::ColliderId c) const override { return m_inner.hasCollider(c); }
    void setColliderEnabled(eng::ColliderId c, bool on) override { m_inner.setColliderEnabled(c, on); }
    bool isColliderEnabled(eng::ColliderId c) const override { return m_inner.isColliderEnabled(c); }
    bool isTrigger(eng::ColliderId c) const override { return m_inner.isTrigger(c); }
    uint64_t colliderUserId(eng::ColliderId c) const override { return m_inner.colliderUserId(c); }
    eng::BodyId colliderBody(eng::ColliderId c) const override { return m_inner.colliderBody(c); }
    void setColliderLocalPose(eng::ColliderId c, const eng::PhysicsPose& p) override {
        ++counts.colliderMoves;
        m_inner.setColliderLocalPose(c, p);
    }

    void step() override { m_inner.step(); }
    // This list and the one from movedBodies() belong to the inner world and are handed out by
    // reference; copy them to keep their contents past a step.
    const std::vector<eng::TriggerEvent>& triggerEvents() const override { return m_inner.triggerEvents(); }
    const std::vector<eng::BodyId>& movedBodies() const override { return m_inner.movedBodies(); }
    uint64_t stepCount() const override { return m_inner.stepCount(); }
    void setGravity(const glm::vec3& g) override { m_inner.setGravity(g); }
    glm::vec3 gravity() const override { return m_inner.gravity(); }
    // A default argument comes from the static type used in the call, so it is repeated here for
    // calls made directly on a CountingWorld.
    std::optional<eng::RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to,
                                           const eng::RaycastOptions& o = {}) const override {
        return m_inner.raycast(from, to, o);
    }

private:
    eng::BulletPhysicsWorld m_inner;
};

} // namespace physics_test
