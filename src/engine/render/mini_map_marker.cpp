/*
 * Supplies the mesh name and model matrix with which the render system draws a map marker, and
 * keeps the marker on its engine's active list while enabled.
 */
#include "engine/render/mini_map_marker.h"

#include "engine/core/engine.h"

#include <glm/gtc/matrix_transform.hpp>

namespace eng {

void MiniMapMarker::remove() {
    // Repeated calls stop here, so destruction is requested once.
    if (m_removed) {
        return;
    }
    m_removed = true;
    setEnabled(false); // off the draw list now, not at the end of the frame
    engine().destroy(this);
}

std::string MiniMapMarker::meshName() const {
    // The shape "disc" becomes "minimap_disc"; a name without a registered mesh draws nothing.
    return "minimap_" + shape;
}

glm::mat4 MiniMapMarker::model(const glm::mat4& world) const {
    const glm::vec3 p = glm::vec3(world[3]) + glm::vec3(0, heightOffset, 0);
    glm::vec3 f(world[2]);
    f.y = 0.0f;
    // Yaw is measured from +Z towards +X: a heading of (1, 0, 0) gives 90 degrees. A vertical
    // heading has no yaw and falls back to 0.
    const float yaw = glm::length(f) > 1e-4f ? std::atan2(f.x, f.z) : 0.0f;
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p);
    m = glm::rotate(m, yaw, glm::vec3(0, 1, 0));
    // Only the ground plane is stretched by `size`. The object's own scale and tilt stay out,
    // because just its position and heading were read.
    return glm::scale(m, glm::vec3(size, 1.0f, size));
}

void MiniMapMarker::onEnabled() {
    m_listedIn = &engine();
    ActiveList<MiniMapMarker>::add(*m_listedIn, *this);
}

void MiniMapMarker::onDisabled() {
    if (m_listedIn) {
        ActiveList<MiniMapMarker>::remove(*m_listedIn, *this);
    }
}

MiniMapMarker::~MiniMapMarker() {
    if (m_listedIn) {
        ActiveList<MiniMapMarker>::remove(*m_listedIn, *this);
    }
}

void MiniMapMarker::describe(TypeBuilder<MiniMapMarker>& t) {
    t.name("MiniMapMarker")
        .field("shape", &MiniMapMarker::shape)
        .field("color", &MiniMapMarker::color)
        .field("size", &MiniMapMarker::size)
        .field("heightOffset", &MiniMapMarker::heightOffset)
        .field("icon", &MiniMapMarker::icon)
        .field("iconSizePx", &MiniMapMarker::iconSizePx);
    t.op("remove", &MiniMapMarker::remove);
}

} // namespace eng
