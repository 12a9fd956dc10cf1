/*
 * Turns a scene component into the light value a draw list carries, and keeps the component in its
 * engine's active list while it is enabled.
 */
#include "engine/render/directional_light_source.h"

#include "engine/core/engine.h"

namespace eng {

DirectionalLight DirectionalLightSource::light() const {
    DirectionalLight l;
    l.direction = transform().forward();
    // Intensity scales the direct colour alone: at 0 the ambient light stays. Alpha is fixed at 1.
    l.color = {color.r * intensity, color.g * intensity, color.b * intensity, 1.0f};
    l.ambient = ambient;
    return l;
}

void DirectionalLightSource::onEnabled() {
    // Remembered so that the destructor can leave the list without calling engine().
    m_listedIn = &engine();
    ActiveList<DirectionalLightSource>::add(*m_listedIn, *this);
}

void DirectionalLightSource::onDisabled() {
    if (m_listedIn) {
        ActiveList<DirectionalLightSource>::remove(*m_listedIn, *this);
    }
}

DirectionalLightSource::~DirectionalLightSource() {
    if (m_listedIn) {
        ActiveList<DirectionalLightSource>::remove(*m_listedIn, *this);
    }
}

void DirectionalLightSource::describe(TypeBuilder<DirectionalLightSource>& t) {
    t.name("DirectionalLightSource")
        .field("color", &DirectionalLightSource::color)
        .field("intensity", &DirectionalLightSource::intensity)
        .field("ambient", &DirectionalLightSource::ambient);
}

} // namespace eng
