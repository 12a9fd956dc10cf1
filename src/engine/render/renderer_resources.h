#pragma once
#include "engine/render/draw_list.h"
#include "engine/render/image.h"
#include "engine/scene/mesh_data.h"

#include <memory>
#include <unordered_map>

namespace eng {

class Renderer;

/// Meshes and textures that components hand over at run time (a mesh made from a terrain, an ad's
/// image), registered with a renderer on first use and released once nothing holds them any more,
/// so a scene that makes new ones every load does not pile them up in the renderer.
class RendererResources {
public:
    /// Starts over with another renderer (ids are per renderer; the old ones are forgotten, not freed).
    void bind(Renderer* renderer);
    /// The renderer's id for this mesh (registered now if new), or 0 for a mesh it refuses.
    MeshId mesh(const std::shared_ptr<const MeshData>& mesh);
    /// The renderer's id for this image as a texture, or 0.
    TextureId texture(const std::shared_ptr<const Image>& image);
    /// Releases what nobody holds any more.
    void collect();
    size_t meshCount() const { return m_meshes.size(); }
    size_t textureCount() const { return m_textures.size(); }

private:
    template <typename T, typename Id>
    struct Entry {
        std::weak_ptr<const T> held;
        Id id = 0;
    };
    Renderer* m_renderer = nullptr;
    std::unordered_map<const MeshData*, Entry<MeshData, MeshId>> m_meshes;
    std::unordered_map<const Image*, Entry<Image, TextureId>> m_textures;
};

} // namespace eng
