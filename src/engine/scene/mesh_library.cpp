/*
 * Fills a name-to-mesh map at construction with generated shapes, bus parts and mini-map markers,
 * then lets callers add, replace and look up meshes in it. The map owns its entries, and find
 * hands out pointers into it. A change counter goes up with each accepted add, which is how
 * holders of derived data learn that a name may now mean another mesh.
 */
#include "engine/scene/mesh_library.h"

#include "engine/core/log.h"

namespace eng {

// Generated on the first call and kept for the rest of the run. The map holds copies, so replacing
// "bus_body" through add leaves these meshes as they were.
const BusMeshes& MeshLibrary::bus() {
    static const BusMeshes meshes = meshgen::bus();
    return meshes;
}

MeshLibrary::MeshLibrary() {
    const BusMeshes& b = bus();
    m_meshes.emplace("box", meshgen::box({1, 1, 1}));
    m_meshes.emplace("cylinder", meshgen::cylinder(0.5f, 1.0f, 20));
    m_meshes.emplace("capsule", meshgen::capsule(0.5f, 2.0f));
    m_meshes.emplace("plane", meshgen::plane(1.0f, 1.0f));
    m_meshes.emplace("sphere", meshgen::sphere(0.5f));
    m_meshes.emplace("wheel", meshgen::wheel(0.5f, 0.35f));
    m_meshes.emplace("bus_body", b.body);
    m_meshes.emplace("bus_glass", b.glass);
    m_meshes.emplace("bus_front_door", b.frontDoor);
    // A second copy of the front door: replacing one of the two names does not change the other.
    m_meshes.emplace("bus_door", b.frontDoor);
    m_meshes.emplace("bus_rear_door", b.rearDoor);
    m_meshes.emplace("bus_roof", b.roof);
    m_meshes.emplace("bus_bumpers", b.bumpers);
    m_meshes.emplace("bus_lights", b.lights);
    // Marker shapes are thin slabs so they stay visible from any height above.
    m_meshes.emplace("minimap_disc", meshgen::cylinder(0.5f, 0.05f, 24));
    m_meshes.emplace("minimap_square", meshgen::box({1.0f, 0.05f, 1.0f}));
    // An arrowhead: a triangle in XZ (tip at +Z) with a little thickness.
    MeshData arrow;
    const glm::vec3 tip{0, 0.05f, 0.5f}, left{0.4f, 0.05f, -0.5f}, right{-0.4f, 0.05f, -0.5f};
    const glm::vec3 notch{0, 0.05f, -0.25f};
    // Corners are pushed anew for each triangle, so each has one flat normal that follows the
    // winding: for tip, left, notch the edges (0.4, 0, -1) and (0, 0, -0.75) cross to (0, 0.3, 0),
    // which normalizes to +Y.
    auto tri = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        for (const glm::vec3& p : {a, b, c}) {
            arrow.indices.push_back(static_cast<uint32_t>(arrow.positions.size()));
            arrow.positions.push_back(p);
            arrow.normals.push_back(n);
        }
    };
    // Seen from above (+Y) the triangles wind counter-clockwise.
    tri(tip, left, notch);
    tri(tip, notch, right);
    m_meshes.emplace("minimap_arrow", std::move(arrow));
    m_revision = 1;
}

// Rejects before touching the map, so a failed call keeps the old mesh and revision. A replacement
// is assigned into the existing map node: pointers from find stay valid but show the new data.
bool MeshLibrary::add(const std::string& name, MeshData mesh) {
    if (name.empty() || mesh.empty() || !mesh.valid()) {
        logError("meshes: cannot add mesh '{}': it is empty or inconsistent", name);
        return false;
    }
    m_meshes[name] = std::move(mesh);
    ++m_revision;
    return true;
}

bool MeshLibrary::contains(std::string_view name) const {
    return m_meshes.find(name) != m_meshes.end();
}

const MeshData* MeshLibrary::find(std::string_view name) const {
    auto it = m_meshes.find(name);
    return it == m_meshes.end() ? nullptr : &it->second;
}

std::vector<std::string> MeshLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(m_meshes.size());
    for (const auto& [name, mesh] : m_meshes) {
        out.push_back(name);
    }
    return out;
}

} // namespace eng
