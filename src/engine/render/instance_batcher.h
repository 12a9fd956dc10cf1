#pragma once
#include "engine/render/draw_list.h"
#include "engine/scene/mesh_data.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// Perspective projection of a camera for a viewport aspect ratio (width / height), GL clip space.
glm::mat4 projectionFor(const CameraView& camera, float aspect);

/// Run of instances of one mesh with one texture in InstanceBatcher::order().
struct MeshBatch {
    MeshId mesh = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    TextureId texture = 0;
    bool transparent = false;
};

/// Sorts a frame's instances into one batch per mesh and texture for a camera, dropping those the
/// camera's layer mask excludes and those whose bounding sphere lies outside its view; the batches
/// of transparent instances come after every opaque one. Both renderers use it, so their
/// statistics agree.
class InstanceBatcher {
public:
    /// Records a mesh's bounding sphere (from its bounds) for culling.
    void setMeshBounds(MeshId id, const Bounds& bounds);
    /// Forgets a released mesh: its instances are dropped until it is set again.
    void clearMeshBounds(MeshId id);
    void build(const DrawList& list, const CameraView& camera, float aspect);

    /// Instance indices into DrawList::instances, grouped by mesh in ascending mesh id, and by
    /// texture within a mesh.
    const std::vector<uint32_t>& order() const { return m_order; }
    const std::vector<MeshBatch>& batches() const { return m_batches; }
    int culledCount() const { return m_culled; }

private:
    void splitByTexture(const DrawList& list, MeshId mesh, uint32_t first, uint32_t count);
    struct Sphere {
        glm::vec3 center{0.0f};
        float radius = -1.0f; // negative: unknown mesh
    };
    std::vector<Sphere> m_spheres; // indexed by mesh id
    std::vector<uint32_t> m_order;
    std::vector<uint32_t> m_counts;
    std::vector<uint32_t> m_visible;
    std::vector<MeshBatch> m_batches;
    std::vector<MeshBatch> m_transparent; // scratch
    int m_culled = 0;
};

} // namespace eng
