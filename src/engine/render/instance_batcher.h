#pragma once
#include "engine/render/draw_list.h"
#include "engine/scene/mesh_data.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// Perspective projection of a camera for a viewport aspect ratio (width / height), GL clip space.
glm::mat4 projectionFor(const CameraView& camera, float aspect);

/// Run of instances of one mesh in InstanceBatcher::order().
struct MeshBatch {
    MeshId mesh = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

/// Sorts a frame's instances into one batch per mesh for a camera, dropping those the camera's layer
/// mask excludes and those whose bounding sphere lies outside its view. Both renderers use it, so
/// their statistics agree.
class InstanceBatcher {
public:
    /// Records a mesh's bounding sphere (from its bounds) for culling.
    void setMeshBounds(MeshId id, const Bounds& bounds);
    void build(const DrawList& list, const CameraView& camera, float aspect);

    /// Instance indices into DrawList::instances, grouped by mesh in ascending mesh id.
    const std::vector<uint32_t>& order() const { return m_order; }
    const std::vector<MeshBatch>& batches() const { return m_batches; }
    int culledCount() const { return m_culled; }

private:
    struct Sphere {
        glm::vec3 center{0.0f};
        float radius = -1.0f; // negative: unknown mesh
    };
    std::vector<Sphere> m_spheres; // indexed by mesh id
    std::vector<uint32_t> m_order;
    std::vector<uint32_t> m_counts;
    std::vector<uint32_t> m_visible;
    std::vector<MeshBatch> m_batches;
    int m_culled = 0;
};

} // namespace eng
