#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/physics/object_slots.h"
#include "engine/physics/physics_client.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle_sim.h"
#include "engine/scene/raycast_source.h"
#include "engine/scene/render_pose_source.h"

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace eng {

class Collider;
class Component;
class Engine;
class GameObject;
class Rigidbody;

/// A raycast hit, with the collider component that was hit.
struct PhysicsHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
};

/// Puts a PhysicsWorld (and a VehicleSim) into the frame loop.
///
/// Rigidbody and Collider components join the world when they become enabled on an active object
/// (components enabled before this system was added join at the first step or at sceneLoaded) and
/// leave it when disabled, deactivated or destroyed. Each physicsStep:
///   1. creates or rebinds pending bodies and colliders (a collider moves to the body above it when a
///      Rigidbody appears or goes away);
///   2. pushes code-made moves in: a dynamic body whose object was moved is teleported; a kinematic
///      body follows its object with moveKinematic; a collider moved relative to its body (or in the
///      world, when static) is moved in the world;
///   3. steps the world once;
///   4. writes dynamic bodies' simulated poses back to their objects (game logic always sees the
///      simulated pose);
///   5. dispatches the step's trigger reports.
///
/// Trigger reports. For a trigger collider T overlapping a collider C, the components of T's object
/// get onTriggerX(C) and the components of C's object get onTriggerX(T); as in the usual engine
/// convention, when a collider belongs to a Rigidbody on another object (a child collider), the
/// components of that Rigidbody's object are told as well. Only active, enabled components are told.
/// Enter comes in the first step of an overlap, Stay in each later step (once per step per pair, so
/// a body with four colliders in a zone gives four Stay calls per step), Exit in the step it ends.
/// When a collider is disabled, deactivated or destroyed, its overlaps end at once: the other side
/// gets onTriggerExit with the leaving collider (still valid during the call); the leaving side's own
/// object is told too unless it is being destroyed. Pairs whose collider was removed by a callback
/// in the same step are not reported further.
///
/// Rendering: physics steps are fixed (0.02 s) while frames are not, so renderMatrix() gives the
/// world matrix of an object on or under a dynamic body interpolated between the last two steps;
/// the objects' transforms keep the simulated pose. As a RenderPoseSource the system hands the same
/// poses to the renderer, which finds it among the engine's systems.
class PhysicsSystem final : public EngineSystem,
                            public RenderPoseSource,
                            public RaycastSource,
                            private TransformListener {
public:
    /// Uses the given back ends (not owned; they must outlive this system); null means the null twins
    /// (NullPhysicsWorld, NullVehicleSim) owned by this system.
    explicit PhysicsSystem(PhysicsWorld* world = nullptr, VehicleSim* vehicles = nullptr);
    /// Takes ownership of the back ends (the vehicle simulation is destroyed before its world).
    PhysicsSystem(std::unique_ptr<PhysicsWorld> world, std::unique_ptr<VehicleSim> vehicles);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    PhysicsWorld& world() const { return *m_world; }
    VehicleSim& vehicles() const { return *m_vehicles; }
    /// The engine's PhysicsSystem, or null.
    static PhysicsSystem* find(const Engine& engine);

    void physicsStep(Engine& engine) override;
    void sceneLoaded(Engine& engine) override;

    /// Creates, rebinds and removes world objects for the component changes so far (done before
    /// every step; components call it when they need their world object at once).
    void sync();

    /// The world matrix to draw `object` with: interpolated between the last two physics steps when
    /// it is on or under a dynamic body, else (and when code moved the body since the last step) its
    /// transform's own.
    glm::mat4 renderMatrix(const GameObject& object) const;
    /// The interpolated pose of an object that carries a dynamic Rigidbody, else nullopt.
    std::optional<PhysicsPose> interpolatedPose(const GameObject& object) const;
    /// Every body's drawn pose: dynamic bodies interpolated (or where code just put them), bodies of
    /// their own under a dynamic one where they are, so each object follows its nearest body as in
    /// renderMatrix.
    void forEachRenderPose(float alpha, const Visitor& visit) const override;

    /// Adds a client (see PhysicsClient); a client of another system is moved here.
    void attachClient(PhysicsClient& client);
    /// Lets go of a client (its physicsReleased runs); nothing when it is not attached here.
    void detachClient(PhysicsClient& client);

    /// Nearest collider hit by the segment (triggers only when asked for).
    std::optional<PhysicsHit> raycast(const glm::vec3& from, const glm::vec3& to, bool hitTriggers = false,
                                      const Rigidbody* ignore = nullptr) const;
    /// raycast() for users above the physics layer: solid colliders only, without `ignore`'s body.
    std::optional<glm::vec3> firstSolidHit(const glm::vec3& from, const glm::vec3& to,
                                           const GameObject* ignore) const override;

    size_t bodyCount() const { return m_bodies.size(); }
    size_t colliderCount() const { return m_colliders.size(); }
    /// Trigger overlaps currently known (pairs of trigger and other collider).
    size_t overlapCount() const { return m_overlaps.size(); }

    /// The collider component behind a world user id, or null once it is gone.
    static Collider* colliderFromUserId(const Engine& engine, uint64_t userId);

private:
    friend class Rigidbody;
    friend class Collider;
    using PairKey = std::pair<uint64_t, uint64_t>; // (trigger collider, other collider) handles

    void attach(Rigidbody& body);
    void detach(Rigidbody& body);
    void attach(Collider& collider);
    void detach(Collider& collider);
    void markDirty() { m_dirty = true; }
    /// The collider is (re)made in the world at the next sync.
    void queueBind(Collider& collider);
    /// Every collider on or under the object is rebound at the next sync (a body came or went).
    void queueBindBelow(GameObject& object);
    /// The object's pose is pushed into the world at the next step.
    void queueMove(GameObject& object);
    void transformMoved(Transform& transform) override;
    /// Listens to the object's transform while a body or collider of this system is on it.
    void watch(GameObject& object);
    void unwatchIfUnused(GameObject& object);
    void pushBody(Rigidbody& body);
    /// Puts a body without gravity on the list of those held up each step.
    void noteGravity(Rigidbody& body);
    void pushCollider(Collider& collider);
    void adopt(Engine& engine);
    void createBody(Rigidbody& body);
    void bindCollider(Collider& collider);
    void pushPoses(Engine& engine);
    void pullPoses(Engine& engine);
    /// Acknowledges the moves a pull gave the pulled bodies' objects and the colliders riding on them
    /// (from `first` on in the list of moves): their place on their body is unchanged.
    void dropPulledMoves(Engine& engine, size_t first);
    bool ridesPulledBody(Engine& engine, const GameObject& object) const;
    void dispatchTriggers(Engine& engine);
    /// Tells one side of a trigger pair (see the class comment).
    void tellSide(Collider& self, TriggerPhase phase, Collider& other);
    void endOverlaps(Collider& collider);
    const Rigidbody* movingBodyAbove(const GameObject& object) const;
    /// The enabled body of this system that the collider belongs to (see Collider::attachedRigidbody),
    /// looked up again only after the hierarchy or the bodies changed.
    Rigidbody* bodyAbove(Collider& collider);
    void noteBodiesChanged() { ++m_bodyRevision; }

    std::unique_ptr<PhysicsWorld> m_ownWorld;
    std::unique_ptr<VehicleSim> m_ownVehicles;
    PhysicsWorld* m_world = nullptr;
    VehicleSim* m_vehicles = nullptr;
    std::vector<Rigidbody*> m_bodies;
    std::vector<Collider*> m_colliders;
    std::vector<PhysicsClient*> m_clients;
    /// Each object's Rigidbody and colliders in this system, so that a moved object's are found
    /// without looking through all its components
    ObjectSlots m_byObject;
    std::set<PairKey> m_overlaps;
    std::vector<Collider*> m_bindQueue;
    std::vector<Rigidbody*> m_floating; // bodies seen without gravity
    std::vector<Handle> m_moved;        // objects whose transforms changed since the last push
    uint64_t m_bodyRevision = 1;        // changes whenever a body joins or leaves
    bool m_bodiesDirty = false;         // a body may need making in the world
    bool m_dirty = false;               // everything is checked at the next sync
    bool m_adopted = false;
};

/// Packs a handle into a world user id and back.
inline uint64_t handleToUserId(Handle h) {
    return (uint64_t(h.index) << 32) | h.generation;
}
inline Handle userIdToHandle(uint64_t id) {
    return Handle{uint32_t(id >> 32), uint32_t(id & 0xffffffffu)};
}

} // namespace eng
