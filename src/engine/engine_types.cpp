#include "engine/engine_types.h"

#include "engine/audio/audio_types.h"
#include "engine/core/registry.h"

namespace eng {

void registerEngineTypes(Registry& registry) {
    // Each module registers its own components; modules that name another module's type come after it.
    registerAudioTypes(registry);
}

} // namespace eng
