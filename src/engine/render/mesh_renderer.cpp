/*
 * Keeps each mesh renderer on its engine's active list from enabling until disabling or
 * destruction, and exposes its settings to the type registry. The engine is remembered in
 * m_listedIn, so both ways of leaving act on the list that was joined.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/core/engine.h"

namespace eng {

void MeshRenderer::setMesh(std::string name) {
    m_mesh = std::move(name);
    // Real stamps start at 1, so 0 matches none and the next draw list build looks the new name
    // up.
    m_cacheStamp = 0;
}

void MeshRenderer::onEnabled() {
    m_listedIn = &engine();
    ActiveList<MeshRenderer>::add(*m_listedIn, *this);
}

void MeshRenderer::onDisabled() {
    if (m_listedIn) {
        ActiveList<MeshRenderer>::remove(*m_listedIn, *this);
    }
}

MeshRenderer::~MeshRenderer() {
    if (m_listedIn) {
        ActiveList<MeshRenderer>::remove(*m_listedIn, *this);
    }
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.name("MeshRenderer")
        .property("mesh", &MeshRenderer::meshName, &MeshRenderer::setMesh)
        .property("color", &MeshRenderer::color, &MeshRenderer::setColor)
        .property("transparent", &MeshRenderer::transparent, &MeshRenderer::setTransparent)
        .property("size", &MeshRenderer::size, &MeshRenderer::setSize)
        .property("layer", &MeshRenderer::layer, &MeshRenderer::setLayer);
    t.op("setMesh", &MeshRenderer::setMesh);
}

} // namespace eng
