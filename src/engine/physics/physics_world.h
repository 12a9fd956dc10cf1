#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <vector>

namespace eng {

/// Identifies a rigid body of a PhysicsWorld. Ids are never reused, so a destroyed body's id stays
/// invalid.
struct BodyId {
    uint32_t value = 0;
    bool isNull() const { return value == 0; }
    bool operator==(const BodyId&) const = default;
    auto operator<=>(const BodyId&) const = default;
};

/// Identifies a collider of a PhysicsWorld. Ids are never reused.
struct ColliderId {
    uint32_t value = 0;
    bool isNull() const { return value == 0; }
    bool operator==(const ColliderId&) const = default;
    auto operator<=>(const ColliderId&) const = default;
};

/// A position and rotation in world space (or in a body's local space, for colliders).
struct PhysicsPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class BodyType : uint8_t {
    Dynamic,   ///< Moved by gravity, forces and contacts.
    Kinematic, ///< Frozen in place unless moved by setBodyTransform/moveKinematic; pushes dynamic bodies.
    Static,    ///< Never moves.
};

struct BodyDesc {
    BodyType type = BodyType::Dynamic;
    float massKg = 1.0f; ///< Used by dynamic bodies (and kept for when a kinematic body turns dynamic).
    PhysicsPose pose;    ///< The body's frame in the world (the engine object's transform).
    /// Centre of mass in the body's frame. Colliders and poses stay in the body's frame; only the point
    /// that forces act on and rotations turn about moves.
    glm::vec3 centerOfMass{0.0f};
    float linearDamping = 0.0f; ///< Fraction of linear velocity lost per second (0..1).
    float angularDamping = 0.05f;
    bool allowSleep = true; ///< A resting dynamic body may go to sleep until something touches it.
    uint64_t userId = 0;    ///< Handed back in reports; the engine stores its object reference here.
};

enum class ColliderShape : uint8_t {
    Box,     ///< halfExtents.
    Capsule, ///< radius and height along the local Y axis.
    Mesh,    ///< Static triangle mesh: vertices + indices (three per triangle). Static use only.
};

struct ColliderDesc {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 halfExtents{0.5f};     ///< Box: half size along each local axis, metres.
    float radius = 0.5f;             ///< Capsule radius, metres.
    float height = 2.0f;             ///< Capsule height from end to end (caps included), metres; >= 2 radius.
    std::vector<glm::vec3> vertices; ///< Mesh vertices, in the collider's frame.
    std::vector<uint32_t> indices;   ///< Mesh triangles, three vertex indices each.
    /// The collider's frame in its body's frame; for a standalone collider, its frame in the world.
    PhysicsPose localPose;
    bool isTrigger = false; ///< Reports overlaps instead of colliding.
    float friction = 0.6f;
    float restitution = 0.0f;
    uint64_t userId = 0; ///< Handed back in trigger reports and raycast hits.
};

enum class TriggerPhase : uint8_t { Enter, Stay, Exit };

/// One overlap report of a step: `trigger` is the trigger collider, `other` the collider inside it.
/// The user ids are copied so a report about a collider destroyed meanwhile still names its owner.
struct TriggerEvent {
    TriggerPhase phase = TriggerPhase::Enter;
    ColliderId trigger;
    ColliderId other;
    uint64_t triggerUserId = 0;
    uint64_t otherUserId = 0;
};

struct RaycastHit {
    ColliderId collider;
    BodyId body; ///< Null for a standalone collider.
    uint64_t colliderUserId = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f; ///< From the ray's origin to the hit point, metres.
};

struct RaycastOptions {
    bool hitTriggers = false; ///< Triggers are ignored unless asked for.
    BodyId ignoreBody;        ///< Colliders of this body are ignored (e.g. a vehicle's own chassis).
};

/// Rigid bodies, colliders and trigger reports, advanced in fixed steps.
///
/// Bodies carry any number of colliders; the solid colliders of one body act together (a compound),
/// while each keeps its own id in trigger reports and raycast hits. A collider without a body is a
/// standalone static collider placed in the world.
///
/// Trigger reports: after each step(), triggerEvents() lists the (trigger, other) pairs of that step.
/// Enter is reported in the step a pair starts overlapping, Stay in every later step it still
/// overlaps (not in the step of its Enter), Exit in the step it stops, or in the first step after
/// either side was disabled or destroyed (or its body destroyed). Events are sorted by trigger id, then
/// other id. A trigger does not report other triggers nor the colliders of its own body (a vehicle's
/// zone does not see the vehicle), and a trigger without a moving body (static or standalone) does not
/// report static colliders.
///
/// Calls with unknown or destroyed ids are harmless: they do nothing and return zero values.
class PhysicsWorld {
public:
    static constexpr float kStepSeconds = 0.02f;

    virtual ~PhysicsWorld() = default;

    // ---- bodies ----
    virtual BodyId createBody(const BodyDesc& desc) = 0;
    /// Destroys the body and all its colliders (their pairs report Exit in the next step).
    virtual void destroyBody(BodyId body) = 0;
    virtual bool hasBody(BodyId body) const = 0;
    virtual uint64_t bodyUserId(BodyId body) const = 0;
    virtual BodyType bodyType(BodyId body) const = 0;

    /// The body's current world pose.
    virtual PhysicsPose bodyTransform(BodyId body) const = 0;
    /// Teleports the body (no velocity is derived from the jump); also resets its interpolation.
    virtual void setBodyTransform(BodyId body, const PhysicsPose& pose) = 0;
    /// Kinematic bodies only: moves the body to `pose` over the next step, so it has a velocity and
    /// pushes dynamic bodies on its way.
    virtual void moveKinematic(BodyId body, const PhysicsPose& pose) = 0;
    /// Pose between the previous and the current step, alpha in [0, 1] (0 = previous step).
    virtual PhysicsPose interpolatedTransform(BodyId body, float alpha) const = 0;

    /// Switches a dynamic body to kinematic (frozen: velocities zeroed, no forces, not pushed) and
    /// back. Static bodies stay static.
    virtual void setKinematic(BodyId body, bool kinematic) = 0;
    virtual bool isKinematic(BodyId body) const = 0;
    virtual void setMass(BodyId body, float massKg) = 0;
    virtual float mass(BodyId body) const = 0;
    /// Moves the centre of mass (in the body's frame); the body's pose stays where it is.
    virtual void setCenterOfMass(BodyId body, const glm::vec3& localPoint) = 0;

    /// World-space force in newtons at the centre of mass, applied during the next step only.
    virtual void addForce(BodyId body, const glm::vec3& forceN) = 0;
    /// World-space impulse in N·s at the centre of mass, applied at once.
    virtual void addImpulse(BodyId body, const glm::vec3& impulseNs) = 0;
    virtual glm::vec3 linearVelocity(BodyId body) const = 0;
    virtual void setLinearVelocity(BodyId body, const glm::vec3& velocityMps) = 0;
    virtual glm::vec3 angularVelocity(BodyId body) const = 0;
    virtual void setAngularVelocity(BodyId body, const glm::vec3& radiansPerSecond) = 0;

    // ---- colliders ----
    /// Attaches a collider to `body`, or places a standalone static collider when `body` is null.
    /// Returns a null id (with a logged error) for bad input: unknown body, degenerate sizes, a mesh
    /// on a moving body, an empty or broken mesh.
    virtual ColliderId createCollider(BodyId body, const ColliderDesc& desc) = 0;
    virtual void destroyCollider(ColliderId collider) = 0;
    virtual bool hasCollider(ColliderId collider) const = 0;
    /// A disabled collider neither collides nor reports; its pairs report Exit in the next step.
    virtual void setColliderEnabled(ColliderId collider, bool enabled) = 0;
    virtual bool isColliderEnabled(ColliderId collider) const = 0;
    virtual bool isTrigger(ColliderId collider) const = 0;
    virtual uint64_t colliderUserId(ColliderId collider) const = 0;
    virtual BodyId colliderBody(ColliderId collider) const = 0;
    /// Moves a collider within its body (or in the world, when standalone).
    virtual void setColliderLocalPose(ColliderId collider, const PhysicsPose& pose) = 0;

    // ---- simulation ----
    /// Advances the world by exactly kStepSeconds.
    virtual void step() = 0;
    /// Trigger reports of the last step (see the class comment).
    virtual const std::vector<TriggerEvent>& triggerEvents() const = 0;
    /// The bodies whose pose the last step may have changed (awake bodies, and those teleported
    /// since the step before), in id order; bodies at rest are not in it.
    virtual const std::vector<BodyId>& movedBodies() const = 0;
    /// Number of steps taken since the world was made.
    virtual uint64_t stepCount() const = 0;
    virtual void setGravity(const glm::vec3& gravityMps2) = 0;
    virtual glm::vec3 gravity() const = 0;

    /// Nearest hit of the segment from `from` to `to`.
    virtual std::optional<RaycastHit> raycast(const glm::vec3& from, const glm::vec3& to,
                                              const RaycastOptions& options = {}) const = 0;
};

} // namespace eng
