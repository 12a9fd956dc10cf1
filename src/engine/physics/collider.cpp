/*
 * Ties collider components to the physics world and turns their fields into shape descriptions.
 * Enabling hands a collider to the PhysicsSystem, and disabling takes it back out. In between,
 * changes take one of two paths: refresh() drops the world's collider and queues a new one, while
 * setCenter() only queues a move. Each describeShape() applies the object's world scale and fails
 * with a logged error on fields that make no shape. Without a system, the setters just store their
 * values.
 */
#include "engine/physics/collider.h"

#include "engine/core/engine.h"
#include "engine/core/field_checks.h"
#include "engine/core/log.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/mesh_data.h"
#include "engine/scene/mesh_library.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

namespace eng {

namespace {
/// The renderers' named meshes, made once on first use (only when a collider names one of them).
const MeshLibrary& meshLibrary() {
    static const MeshLibrary library;
    return library;
}

bool positive(const glm::vec3& v) {
    return field_checks::isPositive(v);
}
} // namespace

// A disabled Rigidbody does not end the search: with one on a door and an enabled one on the car
// above it, the car's is returned. On one object, the first enabled one in component order wins.
Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* o = &gameObject(); o; o = o->parent()) {
        // Walked in place (no list copied): asked for each side of every trigger pair each step.
        for (const auto& c : o->components()) {
            auto* rb = componentAs<Rigidbody>(c.get());
            if (rb && rb->isActiveAndEnabled()) {
                return rb;
            }
        }
    }
    return nullptr;
}

ColliderId Collider::colliderId() const {
    if (!m_system) {
        return {};
    }
    // refresh() leaves m_id null until the queued bind is done, so the system is brought up to
    // date before the id is read.
    m_system->sync();
    return m_id;
}

void Collider::refresh() {
    m_shapeFailed = false;
    if (m_system) {
        if (!m_id.isNull()) {
            m_system->world().destroyCollider(m_id);
            // Cleared at once, so that a second refresh() before the rebind does not destroy the
            // same collider twice.
            m_id = {};
        }
        m_system->queueBind(*this);
    }
}

// Rebuilds even when the value is unchanged, so calling it every step costs a new collider each
// time.
void Collider::setTrigger(bool trigger) {
    isTrigger = trigger;
    refresh();
}

void Collider::setCenter(const glm::vec3& c) {
    center = c;
    // The object itself has not moved, so the changed offset needs a mark of its own; writing
    // `center` directly sets none.
    m_centerMoved = true;
    // Only the pose changes; the next step moves the world's collider.
    if (m_system) {
        m_system->queueMove(gameObject());
    }
}

void Collider::onEnabled() {
    // With no PhysicsSystem in the engine the collider stays unattached, and onDisabled() then has
    // nothing to detach.
    if (PhysicsSystem* s = PhysicsSystem::find(engine())) {
        s->attach(*this);
    }
}

void Collider::onDisabled() {
    if (m_system) {
        m_system->detach(*this);
    }
}

bool Collider::describeShape(ColliderDesc&, const glm::vec3&) const {
    logError("Collider on '{}' has no shape: use BoxCollider, CapsuleCollider or MeshCollider",
             gameObject().path());
    return false;
}

void Collider::describe(TypeBuilder<Collider>& t) {
    t.name("Collider").field("isTrigger", &Collider::isTrigger).field("center", &Collider::center);
    t.field("friction", &Collider::friction).field("restitution", &Collider::restitution);
    t.op("refresh", &Collider::refresh).op("setTrigger", &Collider::setTrigger);
}

// --- box -----------------------------------------------------------------------------------------

void BoxCollider::setSize(const glm::vec3& s) {
    size = s;
    refresh();
}

bool BoxCollider::describeShape(ColliderDesc& desc, const glm::vec3& scale) const {
    // The absolute value lets a mirrored scale through: size (2, 1, 4) at scale (-1, 2, 1) gives
    // half extents (1, 1, 2). A zero on any axis is still refused, which matters because setSize()
    // stores its value unchecked.
    const glm::vec3 half = glm::abs(size * scale) * 0.5f;
    if (!positive(half)) {
        logError("BoxCollider on '{}': size must be above 0 on every axis", gameObject().path());
        return false;
    }
    desc.shape = ColliderShape::Box;
    desc.halfExtents = half;
    return true;
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.name("BoxCollider").base<Collider>().field("size", &BoxCollider::size, field_checks::positiveAxes);
}

// --- capsule -------------------------------------------------------------------------------------

bool CapsuleCollider::describeShape(ColliderDesc& desc, const glm::vec3& scale) const {
    // The cross-section is round, so the larger of the x and z scales counts. Radius 0.5 and
    // height 2 at scale (1, 0.4, 3) give r = 1.5 and h = 0.8, and the height is then raised to 3.
    const float r = radius * std::max(std::abs(scale.x), std::abs(scale.z));
    const float h = height * std::abs(scale.y);
    if (!std::isfinite(r) || !std::isfinite(h) || r <= 0.0f) {
        logError("CapsuleCollider on '{}': radius must be above 0", gameObject().path());
        return false;
    }
    desc.shape = ColliderShape::Capsule;
    desc.radius = r;
    desc.height = std::max(h, 2.0f * r); // a capsule is at least a sphere
    return true;
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    t.name("CapsuleCollider")
        .base<Collider>()
        .field("radius", &CapsuleCollider::radius, field_checks::positive);
    // Needs no check of its own: describeShape() raises a height that is too small, even a
    // negative one, to twice the radius.
    t.field("height", &CapsuleCollider::height);
}

// --- mesh ----------------------------------------------------------------------------------------

void MeshCollider::setMeshData(std::shared_ptr<const MeshData> data) {
    m_meshData = std::move(data);
    refresh();
}

std::optional<FieldProblem> MeshCollider::shapeProblem() const {
    static const std::set<std::string> kProcedural = {"box", "plane", "cylinder", "capsule"};
    if (!mesh.empty()) {
        if (!positive(meshSize)) {
            return FieldProblem{"meshSize", "must be above 0 on every axis"};
        }
        // The procedural names are tested first, so that checking a "box" does not build the mesh
        // library.
        if (!kProcedural.count(mesh) && !meshLibrary().find(mesh)) {
            return FieldProblem{"mesh", "unknown mesh '" + mesh + "'"};
        }
    }
    if (boxCenters.size() != boxSizes.size()) {
        return FieldProblem{"boxSizes", "boxCenters and boxSizes differ in length"};
    }
    if (std::string p = field_checks::positiveAxesEach(boxSizes); !p.empty()) {
        return FieldProblem{"boxSizes", p};
    }
    if (mesh.empty() && boxSizes.empty()) {
        return FieldProblem{"mesh", "the collider has neither a mesh nor boxes"};
    }
    return std::nullopt;
}

bool MeshCollider::describeShape(ColliderDesc& desc, const glm::vec3& scale) const {
    // Everything is gathered here in the object's frame and scaled once at the end, so the offsets
    // of the boxes scale along with their sizes. A mesh from setMeshData() skips shapeProblem()
    // and meshSize.
    MeshData data;
    if (m_meshData) {
        data.positions = m_meshData->positions;
        data.normals = m_meshData->normals;
        data.indices = m_meshData->indices;
    } else if (std::optional<FieldProblem> problem = shapeProblem()) {
        logError("MeshCollider on '{}': {} {}", gameObject().path(), problem->field, problem->message);
        return false;
    } else if (mesh == "box") {
        data = meshgen::box(meshSize);
    } else if (mesh == "plane") {
        data = meshgen::plane(meshSize.x, meshSize.z);
    } else if (mesh == "cylinder") {
        data = meshgen::cylinder(meshSize.x * 0.5f, meshSize.y);
    } else if (mesh == "capsule") {
        data = meshgen::capsule(meshSize.x * 0.5f, std::max(meshSize.y, meshSize.x));
    } else if (const MeshData* named = mesh.empty() ? nullptr : meshLibrary().find(mesh)) {
        data = *named;
        // Works on a copy, as the library's mesh is shared by all colliders that name it. The
        // normals can stay unscaled, because only positions and indices reach `desc`.
        for (glm::vec3& p : data.positions) {
            p *= meshSize;
        }
    }
    // The lists can differ in length only beside a mesh from setMeshData(), which skipped the
    // check: 3 centres and 2 sizes then make 2 boxes.
    for (size_t i = 0; i < std::min(boxSizes.size(), boxCenters.size()); ++i) {
        data.append(meshgen::box(boxSizes[i]), glm::translate(glm::mat4(1.0f), boxCenters[i]));
    }
    if (data.empty()) {
        logError("MeshCollider on '{}' has neither a mesh nor boxes", gameObject().path());
        return false;
    }
    desc.shape = ColliderShape::Mesh;
    desc.vertices.clear();
    desc.vertices.reserve(data.positions.size());
    for (const glm::vec3& p : data.positions) {
        desc.vertices.push_back(p * scale);
    }
    desc.indices = std::move(data.indices);
    return true;
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    t.name("MeshCollider").base<Collider>().field("mesh", &MeshCollider::mesh);
    t.field("meshSize", &MeshCollider::meshSize).field("boxCenters", &MeshCollider::boxCenters);
    t.field("boxSizes", &MeshCollider::boxSizes);
    // A check on the whole component, since the rules compare several fields. describeShape() asks
    // the same function, so both refuse the same values.
    t.check([](const MeshCollider& c) { return c.shapeProblem(); });
}

} // namespace eng
