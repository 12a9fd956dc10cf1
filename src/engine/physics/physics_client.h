#pragma once

namespace eng {

class PhysicsSystem;

/// A component that keeps objects of its own in the physics system's simulation (a drivable
/// vehicle keeps a raycast vehicle). The system calls it before every step, once the step's bodies
/// and colliders exist, and lets go of it when the component leaves or the system goes away.
/// Components join with PhysicsSystem::attachClient (the system also adopts those it finds when a
/// scene loads) and leave with detachClient.
class PhysicsClient {
public:
    virtual ~PhysicsClient() = default;
    /// The system this client is attached to, or null.
    PhysicsSystem* physicsSystem() const { return m_physicsSystem; }

protected:
    /// Before each physics step, after bodies and colliders were made: create or update what the
    /// client keeps in the simulation.
    virtual void beforePhysicsStep() {}
    /// The system lets go of this client (it was detached, or the system is going away): remove what
    /// it keeps in the simulation. physicsSystem() is still set during the call.
    virtual void physicsReleased() {}

private:
    friend class PhysicsSystem;
    PhysicsSystem* m_physicsSystem = nullptr;
};

} // namespace eng
