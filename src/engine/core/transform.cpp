#include "engine/core/transform.h"

#include "engine/core/game_object.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

glm::quat Transform::eulerToQuat(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::quatToEuler(const glm::quat& qIn) {
    // Inverse of eulerToQuat (R = Ry * Rx * Rz), angles normalised to [0, 360).
    glm::quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m[col][row]; R = Ry Rx Rz gives R(1,2) = -sin(x).
    float sx = -m[2][1];
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        d[i] = std::fmod(d[i], 360.0f);
        if (d[i] < 0) {
            d[i] += 360.0f;
        }
        if (std::abs(d[i] - 360.0f) < 1e-4f || std::abs(d[i]) < 1e-4f) {
            d[i] = 0.0f;
        }
    }
    return d;
}

void Transform::markDirty() {
    // Stale already (matrix and rotation): nothing below was computed since, so all of it is stale
    // (and told) too. A dirty matrix under a rotation still cached goes on down: the rotations below
    // may be cached as well. Whatever is dirty was told when it became so.
    if (stale()) {
        return;
    }
    changedFromCached();
}

void Transform::changedFromCached() {
    m_dirty = true;
    m_rotationCached = false;
    m_inverseCached = false;
    reportMove();
    if (m_childCached) {
        m_childCached = false;
        m_cachedChildren = 0;
        for (Transform* c : m_children) {
            c->markDirty();
        }
    } else if (m_cachedChildren != 0) {
        // In the children's order, as the full walk above: their listeners hear in that order.
        uint64_t bits = m_cachedChildren;
        m_cachedChildren = 0;
        while (bits != 0) {
            const int i = std::countr_zero(bits);
            bits &= bits - 1;
            m_children[size_t(i)]->markDirty();
        }
    }
}

void Transform::appendChild(Transform* child) {
    child->m_indexInParent = static_cast<uint32_t>(m_children.size());
    m_children.push_back(child);
}

void Transform::removeChild(Transform* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        return;
    }
    it = m_children.erase(it);
    for (; it != m_children.end(); ++it) {
        (*it)->m_indexInParent = static_cast<uint32_t>(it - m_children.begin());
    }
    if (m_cachedChildren != 0) {
        m_childCached = true; // the bits name places that moved
    }
}

void Transform::setListener(TransformListener* listener) {
    m_listener = listener;
    m_moveReported = false;
    (void)localToWorld();
}

void Transform::acknowledgeMove() {
    m_moveReported = false;
    (void)localToWorld();
}

void Transform::setLocalPosition(const glm::vec3& p) {
    m_localPosition = p;
    changed();
}

void Transform::setLocalRotation(const glm::quat& q) {
    m_localRotation = glm::normalize(q);
    changed();
}

void Transform::setLocalScale(const glm::vec3& s) {
    m_localScale = s;
    changed();
}

glm::vec3 Transform::localEulerAngles() const {
    return quatToEuler(m_localRotation);
}
void Transform::setLocalEulerAngles(const glm::vec3& degrees) {
    setLocalRotation(eulerToQuat(degrees));
}

const glm::mat4& Transform::localToWorld() const {
    if (m_dirty) {
        glm::mat4 local = glm::translate(glm::mat4(1.0f), m_localPosition) * glm::mat4_cast(m_localRotation) *
                          glm::scale(glm::mat4(1.0f), m_localScale);
        if (m_parent) {
            m_world = m_parent->localToWorld() * local;
            m_parent->noteChildCached(m_indexInParent);
        } else {
            m_world = local;
        }
        m_dirty = false;
    }
    return m_world;
}

const glm::mat4& Transform::worldToLocal() const {
    const glm::mat4& world = localToWorld();
    if (!m_inverseCached) {
        m_worldInverse = glm::inverse(world);
        m_inverseCached = true;
    }
    return m_worldInverse;
}

glm::vec3 Transform::position() const {
    // A root's place is its local position, exactly the matrix's last column: no matrix needed.
    return m_parent ? glm::vec3(localToWorld()[3]) : m_localPosition;
}

void Transform::setPosition(const glm::vec3& p) {
    if (m_parent) {
        setLocalPosition(m_parent->inverseTransformPoint(p));
    } else {
        setLocalPosition(p);
    }
}

glm::quat Transform::rotation() const {
    // Kept until this transform or one above changes: the same product every time it is asked for.
    // A root's flag is set too, so that a rotation cached below it always has its own set.
    if (!m_rotationCached) {
        if (m_parent) {
            m_rotation = glm::normalize(m_parent->rotation() * m_localRotation);
            m_parent->noteChildCached(m_indexInParent);
        } else {
            m_rotation = m_localRotation;
        }
        m_rotationCached = true;
    }
    return m_rotation;
}

void Transform::setRotation(const glm::quat& q) {
    if (m_parent) {
        setLocalRotation(glm::inverse(m_parent->rotation()) * q);
    } else {
        setLocalRotation(q);
    }
}

glm::vec3 Transform::eulerAngles() const {
    return quatToEuler(rotation());
}
void Transform::setEulerAngles(const glm::vec3& degrees) {
    setRotation(eulerToQuat(degrees));
}

void Transform::translate(const glm::vec3& delta, Space space) {
    if (space == Space::Self) {
        setPosition(position() + rotation() * delta);
    } else {
        setPosition(position() + delta);
    }
}

void Transform::rotate(const glm::vec3& eulerDegrees, Space space) {
    glm::quat r = eulerToQuat(eulerDegrees);
    if (space == Space::Self) {
        setLocalRotation(m_localRotation * r);
    } else {
        setRotation(r * rotation());
    }
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 dir = target - position();
    if (glm::length(dir) < 1e-6f) {
        return;
    }
    dir = glm::normalize(dir);
    glm::vec3 up = worldUp;
    if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) {
        up = std::abs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
    }
    // Columns: right (-X is "right", so +X axis is left = cross(up, forward)), up, forward.
    glm::vec3 xAxis = glm::normalize(glm::cross(up, dir));
    glm::vec3 yAxis = glm::cross(dir, xAxis);
    glm::mat3 m(xAxis, yAxis, dir);
    setRotation(glm::quat_cast(m));
}

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
    return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(worldToLocal() * glm::vec4(world, 1.0f));
}

size_t Transform::siblingIndex() const {
    if (!m_parent) {
        return 0;
    }
    auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
    return static_cast<size_t>(it - m_parent->m_children.begin());
}

bool Transform::isChildOf(const Transform* ancestor) const {
    for (const Transform* p = m_parent; p; p = p->m_parent) {
        if (p == ancestor) {
            return true;
        }
    }
    return false;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent || parent == this || (parent && parent->isChildOf(this))) {
        return;
    }
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    if (m_parent) {
        m_parent->removeChild(this);
    }
    m_parent = parent;
    if (parent) {
        parent->appendChild(this);
    }
    changed();
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
    }
    m_owner->onParentChanged();
}

} // namespace eng
