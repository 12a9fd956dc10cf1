#pragma once
#include "engine/physics/physics_world.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btStridingMeshInterface;

namespace eng {

class RayCandidates;

/// Hooks into BulletPhysicsWorld's step, used by the vehicle simulation.
class BulletStepListener {
public:
    virtual ~BulletStepListener() = default;
    /// Before the first substep of a step.
    virtual void beforeStep() {}
    /// Before each substep (Bullet clears forces after every substep, so forces are applied here).
    virtual void beforeSubstep(float substepSeconds) {}
    /// After the last substep, before trigger reports are built.
    virtual void afterStep() {}
    /// The body is about to be destroyed.
    virtual void bodyDestroyed(BodyId body) {}
};

/// PhysicsWorld on Bullet's discrete dynamics world.
///
/// Each fixed step runs kSubsteps Bullet substeps of equal length (1/100 s; the raycast vehicle needs
/// them for a steady suspension). Dynamic and kinematic bodies are btRigidBody
/// objects whose enabled solid colliders form one btCompoundShape (child index -> collider id);
/// colliders of static bodies, standalone colliders and all triggers are separate collision objects
/// placed from their body's pose. Triggers are no-response objects whose contact manifolds give the
/// overlapping pairs; collision filter groups keep triggers from seeing triggers and static-vs-static
/// pairs out of the broadphase, and an overlap filter keeps the parts of one body from pairing.
class BulletPhysicsWorld final : public PhysicsWorld {
public:
    static constexpr int kSubsteps = 2;

    /// How rays meet boxes. Plain: exactly where the segment enters the box, found directly (the
    /// default). GjkConvexCast: Bullet's iterative convex cast, some times dearer, which rounds the
    /// box's edges by its collision margin and is a few millimetres off on large boxes. Other shapes
    /// always take Bullet's cast.
    enum class RayTest { Plain, GjkConvexCast };

    BulletPhysicsWorld();
    ~BulletPhysicsWorld() override;
    BulletPhysicsWorld(const BulletPhysicsWorld&) = delete;
    BulletPhysicsWorld& operator=(const BulletPhysicsWorld&) = delete;

    BodyId createBody(const BodyDesc& desc) override;
    void destroyBody(BodyId body) override;
    bool hasBody(BodyId body) const override;
    uint64_t bodyUserId(BodyId body) const override;
    BodyType bodyType(BodyId body) const override;
    PhysicsPose bodyTransform(BodyId body) const override;
    void setBodyTransform(BodyId body, const PhysicsPose& pose) override;
    void moveKinematic(BodyId body, const PhysicsPose& pose) override;
    PhysicsPose interpolatedTransform(BodyId body, float alpha) const override;
    void setKinematic(BodyId body, bool kinematic) override;
    bool isKinematic(BodyId body) const override;
    void setMass(BodyId body, float massKg) override;
    float mass(BodyId body) const override;
    void setCenterOfMass(BodyId body, const glm::vec3& localPoint) override;
    void addForce(BodyId body, const glm::vec3& forceN) override;
    void addImpulse(BodyId body, const glm::vec3& impulseNs) override;
    glm::vec3 linearVelocity(BodyId body) const override;
    void setLinearVelocity(BodyId body, const glm::vec3& velocityMps) override;
    glm::vec3 angularVelocity(BodyId body) const override;
    void setAngularVelocity(BodyId body, const glm::vec3& radiansPerSecond) override;

    ColliderId createCollider(BodyId body, const ColliderDesc& desc) override;
    void destroyCollider(ColliderId collider) override;
    bool hasCollider(ColliderId collider) const override;
    void setColliderEnabled(ColliderId collider, bool enabled) override;
    bool isColliderEnabled(ColliderId collider) const override;
    bool isTrigger(ColliderId collider) const override;
    uint64_t colliderUserId(ColliderId collider) const override;
    BodyId colliderBody(ColliderId collider) const override;
    void setColliderLocalPose(ColliderId collider, const PhysicsPose& pose) override;

    void step() override;
    const std::vector<TriggerEvent>& triggerEvents() const override { return m_events; }
    const std::vector<BodyId>& movedBodies() const override { return m_moved; }
    uint64_t stepCount() const override { return m_stepCount; }
    void setGravity(const glm::vec3& gravityMps2) override;
    glm::vec3 gravity() const override { return m_gravity; }
    std::optional<RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to,
                                      const RaycastOptions& options = {}) const override;
    /// The same ray cast, meeting only the broadphase leaves `near` holds when it covers the segment
    /// (several short rays in one place while nothing moves: a vehicle's wheels in one sub-step).
    std::optional<RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to,
                                      const RaycastOptions& options, const RayCandidates* near) const;
    /// Gathers into `candidates` the broadphase leaves around the box from `boxMin` to `boxMax`.
    void gatherRayCandidates(const glm::vec3& boxMin, const glm::vec3& boxMax,
                             RayCandidates& candidates) const;
    void setRayTest(RayTest rayTest);
    RayTest rayTest() const { return m_rayTest; }

    // ---- Bullet-side access for the vehicle simulation ----
    btDiscreteDynamicsWorld* bulletWorld() { return m_world.get(); }
    /// The rigid body of a dynamic or kinematic body (null for static or unknown bodies). It stays the
    /// same object for the body's whole life.
    btRigidBody* bulletBody(BodyId body);
    /// Replaces the inertia computed from the colliders by that of a solid box (for vehicles whose
    /// colliders do not describe their mass distribution).
    void setInertiaFromBox(BodyId body, const glm::vec3& halfExtents);
    void setSleepingAllowed(BodyId body, bool allowed);
    /// Maps a Bullet collision object (and compound child index) back to a collider.
    ColliderId colliderOf(const btCollisionObject* object, int childIndex) const;
    BodyId bodyOf(const btCollisionObject* object) const;
    void addListener(BulletStepListener* listener);
    void removeListener(BulletStepListener* listener);

private:
    struct Body;
    struct Collider;
    using PairKey = std::pair<uint32_t, uint32_t>; // (trigger id, other id)
    struct PairInfo {
        uint64_t triggerUserId = 0;
        uint64_t otherUserId = 0;
    };

    Body* findBody(BodyId id);
    const Body* findBody(BodyId id) const;
    Collider* findCollider(ColliderId id);
    const Collider* findCollider(ColliderId id) const;
    void rebuildBody(Body& body);
    void rebuildDirtyBodies();
    void updateMassProperties(Body& body);
    void addBodyToWorld(Body& body);
    void removeBodyFromWorld(Body& body);
    void addColliderObject(Collider& collider);
    void removeColliderObject(Collider& collider);
    void placeColliderObject(Collider& collider);
    void placeColliderOn(Collider& collider, const Body* body, bool updateAabb);
    void placeAttachedObjects(Body& body, bool updateAabbs = true);
    /// The bounds of the awake dynamic bodies, grown by how far they may get in a step.
    void collectAwakeDynamicBoxes();
    /// Whether a kinematic body on its way to its target may touch one of them.
    bool mayMeetDynamicBody(const Body& body) const;
    void queuePending(Body& body);
    void setRigidPose(Body& body, const PhysicsPose& pose, bool teleport, bool updateAabb = true);
    PhysicsPose currentPose(const Body& body) const;
    void collectTriggerPairs(std::map<PairKey, PairInfo>& out) const;
    void buildTriggerEvents();

    /// Keeps the parts of one body from pairing up: a trigger never reports its own body's colliders.
    struct SameBodyFilter;
    std::unique_ptr<SameBodyFilter> m_sameBodyFilter; // outlives the world that calls it
    std::unique_ptr<btCollisionConfiguration> m_config;
    struct Dispatcher;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;

    std::unordered_map<uint32_t, std::unique_ptr<Body>> m_bodies;
    std::unordered_map<uint32_t, std::unique_ptr<Collider>> m_colliders;
    // Found by id without hashing (ids only grow; a destroyed one's slot is null).
    std::vector<Body*> m_bodyById;
    std::vector<Collider*> m_colliderById;
    /// A body with a Bullet body, with what the end of a step looks at first (kept together, so
    /// that passing over sleeping bodies touches little memory).
    struct RigidEntry {
        Body* body;
        btRigidBody* rigid;
        bool settled; // not moved in the last step: its interpolation has caught up
    };
    std::vector<RigidEntry> m_rigidBodies;        // in id order
    std::vector<Body*> m_pending;                 // bodies with a target or a force for the next step
    std::vector<Body*> m_withAttachments;         // rigid bodies that carry colliders of their own
    std::vector<ColliderId> m_wokenFixedTriggers; // placed since the last step; asleep again after it
    std::vector<BodyId> m_moved;                  // the last step's moved bodies
    static constexpr size_t kMaxDynamicBoxes = 64;
    static constexpr float kSweepMarginMetres = 1.0f;
    std::vector<std::pair<glm::vec3, glm::vec3>> m_dynamicBoxes; // this step's, see above
    bool m_sweepAll = false;
    std::set<uint32_t> m_dirtyBodies;
    uint32_t m_nextBodyId = 1;
    uint32_t m_nextColliderId = 1;
    glm::vec3 m_gravity{0.0f, -9.81f, 0.0f};
    uint64_t m_stepCount = 0;
    std::map<PairKey, PairInfo> m_overlaps;
    std::vector<TriggerEvent> m_events;
    std::vector<BulletStepListener*> m_listeners;
    RayTest m_rayTest = RayTest::Plain;
};

} // namespace eng
