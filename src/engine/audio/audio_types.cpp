/*
 * Adds AudioSource to the given registry, the one type registered here.
 */
#include "engine/audio/audio_types.h"

#include "engine/audio/audio_source.h"

namespace eng {

void registerAudioTypes(Registry& registry) {
    registry.add<AudioSource>();
}

} // namespace eng
