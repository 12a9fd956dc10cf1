#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/active_list.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/render_layers.h"
#include "engine/scene/mesh_data.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace eng {

/// Draws a named mesh (see MeshLibrary), or a mesh handed over at run time (setMeshData), at its
/// object's pose with its own material (colour, main texture, transparency). Drawn while the
/// component is enabled and its object active in the hierarchy.
///
/// Fields: `mesh` (name), `color` (the material's main colour), `transparent` (the material's),
/// `size` (mesh scale in its own axes, applied before the object's scale: a "box" of size [2, 1, 4]
/// is 2 x 1 x 4 m), `layer` (layer bits, see render_layers.h).
class MeshRenderer : public Component {
public:
    const std::string& mesh() const { return m_mesh; }
    void setMesh(std::string name);
    std::string meshName() const { return m_mesh; }
    /// Draws this mesh instead of the named one (null: the named one again).
    void setMeshData(std::shared_ptr<const MeshData> mesh) { m_meshData = std::move(mesh); }
    const std::shared_ptr<const MeshData>& meshData() const { return m_meshData; }

    /// This renderer's own material; changing it affects no other renderer.
    Material& material() { return m_material; }
    const Material& material() const { return m_material; }
    /// Takes a copy of a material (a shared texture stays shared).
    void setMaterial(const Material& material) { m_material = material; }
    Color color() const { return m_material.mainColor(); }
    void setColor(Color color) { m_material.setMainColor(color); }
    bool transparent() const { return m_material.transparent(); }
    void setTransparent(bool transparent) { m_material.setTransparent(transparent); }

    glm::vec3 size() const { return m_size; }
    void setSize(glm::vec3 size) { m_size = size; }
    uint32_t layer() const { return m_layer; }
    void setLayer(uint32_t layer) { m_layer = layer; }

    void onEnabled() override;
    void onDisabled() override;
    ~MeshRenderer() override;

    /// Renderer-side mesh id cache, keyed by the render system's binding stamp.
    MeshId cachedMesh(uint64_t stamp) const { return m_cacheStamp == stamp ? m_cachedMesh : kUnresolved; }
    void cacheMesh(uint64_t stamp, MeshId id) const {
        m_cacheStamp = stamp;
        m_cachedMesh = id;
    }
    static constexpr MeshId kUnresolved = 0xffffffffu;

    static void describe(TypeBuilder<MeshRenderer>& t);

private:
    template <typename>
    friend class ActiveList;
    std::string m_mesh = "box";
    std::shared_ptr<const MeshData> m_meshData;
    Material m_material;
    glm::vec3 m_size{1.0f};
    uint32_t m_layer = layers::kDefault;
    const Engine* m_listedIn = nullptr;
    int m_activeSlot = -1;
    mutable uint64_t m_cacheStamp = 0;
    mutable MeshId m_cachedMesh = kUnresolved;
};

} // namespace eng
