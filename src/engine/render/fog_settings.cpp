/*
 * Enters the fog component in its engine's active list while it is enabled, and registers its
 * fields under their public names.
 */
#include "engine/render/fog_settings.h"

#include "engine/core/engine.h"

namespace eng {

void FogSettings::onEnabled() {
    // Kept for the destructor, which removes the component without calling engine().
    m_listedIn = &engine();
    ActiveList<FogSettings>::add(*m_listedIn, *this);
}

void FogSettings::onDisabled() {
    if (m_listedIn) {
        ActiveList<FogSettings>::remove(*m_listedIn, *this);
    }
}

FogSettings::~FogSettings() {
    if (m_listedIn) {
        ActiveList<FogSettings>::remove(*m_listedIn, *this);
    }
}

void FogSettings::describe(TypeBuilder<FogSettings>& t) {
    t.name("FogSettings")
        .field("fogEnabled", &FogSettings::fogEnabled)
        .field("color", &FogSettings::color)
        .field("start", &FogSettings::startDistance)
        .field("end", &FogSettings::endDistance);
}

} // namespace eng
