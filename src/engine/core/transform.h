#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace eng {

class GameObject;

enum class Space { Self, World };

class Transform;

/// Told when the world matrix of a transform it listens to may have changed: the transform moved,
/// turned or scaled, or an ancestor did, or it was re-parented. Told once, until it acknowledges the
/// move (Transform::acknowledgeMove), however often the transform changes meanwhile.
class TransformListener {
public:
    virtual void transformMoved(Transform& transform) = 0;

protected:
    ~TransformListener() = default;
};

/// Position, rotation and scale of an object relative to its parent, with the ordered children.
/// Axes: +Y up, +Z forward, right-handed (so the object's right is its -X axis). Euler angles are in
/// degrees and applied in the order Z, then X, then Y.
class Transform {
public:
    explicit Transform(GameObject* owner) : m_owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *m_owner; }

    const glm::vec3& localPosition() const { return m_localPosition; }
    const glm::quat& localRotation() const { return m_localRotation; }
    const glm::vec3& localScale() const { return m_localScale; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& q);
    void setLocalScale(const glm::vec3& s);
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 position() const;
    void setPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void setRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(-1, 0, 0); }

    /// Moves by delta, along the object's own axes (Self) or the world's.
    void translate(const glm::vec3& delta, Space space = Space::Self);
    /// Rotates by Euler degrees about the object's own axes (Self) or the world's.
    void rotate(const glm::vec3& eulerDegrees, Space space = Space::Self);
    /// Turns the object so its forward axis points at target, with worldUp as up.
    void lookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    const glm::mat4& localToWorld() const;
    const glm::mat4& worldToLocal() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;

    Transform* parent() const { return m_parent; }
    size_t childCount() const { return m_children.size(); }
    Transform* child(size_t i) const { return i < m_children.size() ? m_children[i] : nullptr; }
    const std::vector<Transform*>& children() const { return m_children; }
    size_t siblingIndex() const;
    /// Re-parents; with worldPositionStays the world pose is kept. Cycles are refused.
    void setParent(Transform* parent, bool worldPositionStays = true);
    bool isChildOf(const Transform* ancestor) const;

    /// One listener per transform (null: none); it is told of the next change.
    void setListener(TransformListener* listener);
    TransformListener* listener() const { return m_listener; }
    /// The listener has taken note of the changes so far; the next one is told again.
    void acknowledgeMove();

    static glm::quat eulerToQuat(const glm::vec3& degrees);
    static glm::vec3 quatToEuler(const glm::quat& q);

private:
    friend class GameObject;
    friend class Engine;
    /// An ancestor's world matrix changed: so did this one's and its children's.
    void markDirty();
    /// This transform's own place changed.
    void changed() {
        if (stale()) {
            reportMove(); // as in markDirty: everything below is stale (and told) already
            return;
        }
        changedFromCached();
    }
    /// changed() of a transform whose matrix or rotation was cached.
    void changedFromCached();
    /// The child at `index` computed its matrix or rotation.
    void noteChildCached(uint32_t index) const {
        if (index < 64) {
            m_cachedChildren |= uint64_t(1) << index;
        } else {
            m_childCached = true;
        }
    }
    /// Adds a child at the end, or takes one out (the later ones move up a place).
    void appendChild(Transform* child);
    void removeChild(Transform* child);
    /// Neither the matrix nor the world rotation is cached: the same holds for everything below.
    bool stale() const { return m_dirty && !m_rotationCached; }
    void reportMove() {
        if (m_listener && !m_moveReported) {
            m_moveReported = true;
            m_listener->transformMoved(*this);
        }
    }

    // What a write looks at first, together: an animated bone's write touches one cache line.
    GameObject* m_owner;
    // While a listener is set, a dirty matrix is always reported: setting and acknowledging compute
    // the matrix, so a change that finds it dirty already was told.
    TransformListener* m_listener = nullptr;
    mutable bool m_dirty = true;
    mutable bool m_rotationCached = false;
    // Some child among the first 64 computed its matrix or rotation since this one's change last
    // went down: bit i for child i. A change visits only those; the others are stale already.
    mutable uint64_t m_cachedChildren = 0;
    // Some child without a bit of its own (the 65th on) did, or the children were reordered since
    // the bits were set: a change visits every child.
    mutable bool m_childCached = false;
    uint32_t m_indexInParent = 0;         // this transform's place among its parent's children
    mutable bool m_inverseCached = false; // m_worldInverse matches m_world (never while dirty)
    bool m_moveReported = false;
    glm::vec3 m_localPosition{0.0f};
    glm::quat m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Transform* m_parent = nullptr;
    glm::vec3 m_localScale{1.0f};
    std::vector<Transform*> m_children;
    mutable glm::quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f}; // world rotation, while m_rotationCached
    mutable glm::mat4 m_world{1.0f};
    mutable glm::mat4 m_worldInverse{1.0f};
};

} // namespace eng
