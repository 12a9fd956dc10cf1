#pragma once
#include "engine/scene/mesh_data.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

/// Meshes by name for mesh renderers: the built-in procedural shapes plus meshes the program adds.
///
/// Built-in shapes are unit-sized so a renderer's `size` and its object's scale give the dimensions:
/// "box" (1 x 1 x 1), "cylinder" (diameter 1, height 1, along +Y), "capsule" (diameter 1, height 2),
/// "plane" (1 x 1 in XZ, facing +Y), "wheel" (diameter 1, width 0.35, axle along X); the bus parts
/// at their real size: "bus_body", "bus_glass", "bus_front_door" (also "bus_door"),
/// "bus_rear_door", "bus_roof", "bus_bumpers", "bus_lights"; mini-map marker shapes in XZ:
/// "minimap_disc", "minimap_square", "minimap_arrow" (pointing +Z), each 1 m across.
class MeshLibrary {
public:
    MeshLibrary();

    /// Adds or replaces a named mesh; false (and a logged error) when the mesh is empty or broken.
    bool add(const std::string& name, MeshData mesh);
    bool contains(std::string_view name) const;
    /// The mesh of a name, or null.
    const MeshData* find(std::string_view name) const;
    /// Every name, sorted.
    std::vector<std::string> names() const;
    /// Counts changes, so holders of per-renderer ids know when to register again.
    uint64_t revision() const { return m_revision; }

    /// The bus part meshes with their measurements (wheel and door positions).
    static const BusMeshes& bus();

private:
    std::map<std::string, MeshData, std::less<>> m_meshes;
    uint64_t m_revision = 0;
};

} // namespace eng
