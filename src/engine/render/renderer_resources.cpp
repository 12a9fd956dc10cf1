/*
 * Caches renderer ids for shared meshes and images, keyed by object address. Entries hold weak
 * pointers, so the cache never keeps data alive, and collect() frees the ids whose owners are
 * gone. bind() must come first: without a renderer the lookups return 0.
 */
#include "engine/render/renderer_resources.h"

#include "engine/render/renderer.h"

namespace eng {

void RendererResources::bind(Renderer* renderer) {
    m_renderer = renderer;
    m_meshes.clear();
    m_textures.clear();
}

MeshId RendererResources::mesh(const std::shared_ptr<const MeshData>& mesh) {
    if (!mesh || !m_renderer) {
        return 0;
    }
    auto it = m_meshes.find(mesh.get());
    // A freed mesh's address can come back for a new one: the weak pointer tells them apart.
    if (it != m_meshes.end() && it->second.held.lock() == mesh) {
        return it->second.id;
    }
    // An entry found here has expired. Its id is released before the entry is overwritten, since
    // nothing else remembers it.
    if (it != m_meshes.end()) {
        m_renderer->releaseMesh(it->second.id);
    }
    const MeshId id = m_renderer->registerMesh(*mesh);
    // A refused mesh is stored with id 0 too, so it is not registered again while it is held.
    m_meshes[mesh.get()] = {mesh, id};
    return id;
}

TextureId RendererResources::texture(const std::shared_ptr<const Image>& image) {
    if (!image || !m_renderer) {
        return 0;
    }
    auto it = m_textures.find(image.get());
    if (it != m_textures.end() && it->second.held.lock() == image) {
        return it->second.id;
    }
    if (it != m_textures.end()) {
        m_renderer->releaseTexture(it->second.id);
    }
    const TextureId id = m_renderer->registerTexture(*image);
    m_textures[image.get()] = {image, id};
    return id;
}

void RendererResources::collect() {
    if (!m_renderer) {
        return;
    }
    std::erase_if(m_meshes, [this](const auto& e) {
        if (!e.second.held.expired()) {
            return false;
        }
        // Releasing inside the predicate ties the renderer's copy to the entry being erased.
        m_renderer->releaseMesh(e.second.id);
        return true;
    });
    std::erase_if(m_textures, [this](const auto& e) {
        if (!e.second.held.expired()) {
            return false;
        }
        m_renderer->releaseTexture(e.second.id);
        return true;
    });
}

} // namespace eng
