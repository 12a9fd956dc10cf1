#pragma once
#include "engine/core/registry.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/mesh_data.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class PhysicsSystem;
class Rigidbody;

/// Base of the collider components. A collider belongs to the nearest enabled Rigidbody on its own
/// object or above it (at any depth), whose body it joins as one part of a compound; without one it
/// is a static collider placed in the world. Either way it keeps its own identity in trigger reports,
/// so a trigger sees each collider of a body separately, with that collider's object and tag.
///
/// The shape follows the object: its world scale scales the shape and `center`, and moving the object
/// (relative to its body, or in the world when static) moves the collider at the next physics step.
/// Disabling the component, deactivating its object or destroying either takes the collider out of
/// the world; its current trigger overlaps end at once (see PhysicsSystem for who is told).
class Collider : public Component {
public:
    /// Reports overlaps (onTriggerEnter/Stay/Exit) instead of colliding.
    bool isTrigger = false;
    /// Offset of the shape's centre in the object's frame (in a world, change it with setCenter).
    glm::vec3 center{0.0f};
    float friction = 0.6f;
    float restitution = 0.0f;

    /// The Rigidbody this collider belongs to (enabled, on this object or an ancestor), or null.
    Rigidbody* attachedRigidbody() const;
    /// The world's collider, or null while the collider is not in a world.
    ColliderId colliderId() const;
    /// Rebuilds the world's collider after a change of shape, trigger flag or material.
    void refresh();
    void setTrigger(bool trigger);
    void setCenter(const glm::vec3& c);

    void onEnabled() override;
    void onDisabled() override;

    static void describe(TypeBuilder<Collider>& t);

    /// Fills the shape part of `desc` for a world scale of `scale`; false (with a logged error) when
    /// the shape cannot be made. The base type has no shape.
    virtual bool describeShape(ColliderDesc& desc, const glm::vec3& scale) const;

private:
    friend class PhysicsSystem;
    PhysicsSystem* m_system = nullptr;
    ColliderId m_id;
    Handle m_boundRigidbody; // the Rigidbody the world collider was made on (null: standalone)
    // The engine's hierarchy revision and the system's body revision when the body above was last
    // looked up: while both stay, the body above is still m_boundRigidbody.
    uint64_t m_aboveHierarchy = 0;
    uint64_t m_aboveBodies = 0;
    PhysicsPose m_lastLocalPose;
    glm::vec3 m_lastScale{1.0f};
    bool m_shapeFailed = false; // refused once: not retried until refresh()
    bool m_bindQueued = false;  // waits in the system's list of colliders to (re)bind
    bool m_centerMoved = false; // setCenter since the last push
};

/// A box of `size` (metres, in the object's frame, before its scale).
class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    void setSize(const glm::vec3& s);
    bool describeShape(ColliderDesc& desc, const glm::vec3& scale) const override;
    static void describe(TypeBuilder<BoxCollider>& t);
};

/// A capsule along the object's Y axis: `height` from end to end, caps included.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    bool describeShape(ColliderDesc& desc, const glm::vec3& scale) const override;
    static void describe(TypeBuilder<CapsuleCollider>& t);
};

/// A static triangle mesh: a procedural mesh by name ("box", "plane", "cylinder", "capsule") of
/// `meshSize`, or any other mesh of the renderers' MeshLibrary ("bus_body", ...) scaled by
/// `meshSize`, or a mesh handed over at run time (setMeshData, taken as it is); and/or a list of
/// boxes (`boxCenters[i]`, `boxSizes[i]`), all in the object's frame. Meshes collide only as static
/// geometry: on a moving body the world refuses them (logged).
class MeshCollider : public Collider {
public:
    std::string mesh;
    /// Collides as this mesh instead of the named one (null: the named one again); rebuilt at once.
    void setMeshData(std::shared_ptr<const MeshData> data);
    const std::shared_ptr<const MeshData>& meshData() const { return m_meshData; }
    /// box: size; plane: width (x) and depth (z); cylinder and capsule: diameter (x) and height (y).
    glm::vec3 meshSize{1.0f};
    std::vector<glm::vec3> boxCenters;
    std::vector<glm::vec3> boxSizes;
    /// What keeps these fields from making a shape (an unknown mesh, sizes of 0 or less, lists of
    /// different lengths, nothing at all), or nothing.
    std::optional<FieldProblem> shapeProblem() const;
    bool describeShape(ColliderDesc& desc, const glm::vec3& scale) const override;
    static void describe(TypeBuilder<MeshCollider>& t);

private:
    std::shared_ptr<const MeshData> m_meshData;
};

} // namespace eng
