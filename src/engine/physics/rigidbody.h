#pragma once
#include "engine/core/registry.h"
#include "engine/physics/physics_world.h"

namespace eng {

class PhysicsSystem;

/// Makes its object a rigid body of the engine's PhysicsSystem. The object's transform is the body's
/// frame: dynamic bodies write their simulated pose back to it after every physics step, and a body
/// whose object is moved by code is teleported there (kinematic bodies are moved over the next step
/// instead, so they push what is in their way, unless the move is a jump of more than
/// kTeleportMetres, which teleports them too: a kinematic traffic vehicle put down somewhere new does
/// not sweep through what lies between). Colliders on this object and on its descendants, at
/// any depth, join the body (up to the next Rigidbody below).
///
/// Velocities and forces act at once when the component is enabled in a world; without one they read
/// as zero and do nothing.
class Rigidbody final : public Component {
public:
    /// A kinematic body moved by code farther than this within one physics step is teleported.
    static constexpr float kTeleportMetres = 3.0f;
    // drag, angularDrag and allowSleep are read when the body joins the world.
    /// Linear damping: fraction of the velocity lost per second (0..1).
    float drag = 0.0f;
    float angularDrag = 0.05f;
    /// When false the world's gravity is cancelled for this body (dynamic bodies only). Looked at
    /// when the body joins the world and whenever it moves; a body at rest is held by what it rests
    /// on either way.
    bool useGravity = true;
    /// A resting body may go to sleep until something touches it.
    bool allowSleep = true;

    float getMass() const { return m_massKg; }
    void setMass(float massKg);
    /// A kinematic body is frozen in place (no gravity, forces or pushes) unless its object is moved;
    /// switching back to dynamic lets it fall and be pushed again. Takes effect at once.
    bool isKinematic() const { return m_kinematic; }
    void setKinematic(bool kinematic);

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& velocityMps);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& radiansPerSecond);
    float speed() const { return glm::length(velocity()); }
    /// World-space force in newtons at the centre of mass, for the next physics step only.
    void addForce(const glm::vec3& forceN);
    /// World-space impulse in N·s, applied at once.
    void addImpulse(const glm::vec3& impulseNs);
    /// Console forms of the above.
    void AddForce(float x, float y, float z) { addForce({x, y, z}); }
    void SetVelocity(float x, float y, float z) { setVelocity({x, y, z}); }

    /// The world body, created on demand; null when disabled or without a PhysicsSystem.
    BodyId bodyId() const;
    PhysicsSystem* physicsSystem() const { return m_system; }

    void onEnabled() override;
    void onDisabled() override;

    static void describe(TypeBuilder<Rigidbody>& t);

private:
    friend class PhysicsSystem;
    float m_massKg = 1.0f;
    bool m_kinematic = false;
    PhysicsSystem* m_system = nullptr;
    BodyId m_body;
    PhysicsPose m_lastPose;  // the object's world pose when the world last matched it
    bool m_floating = false; // in the system's list of bodies held up against gravity
    uint64_t m_pulledAt = 0; // the world step whose pose was last written to the object (0: none)
};

} // namespace eng
