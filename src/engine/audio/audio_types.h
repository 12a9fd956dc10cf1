#pragma once

namespace eng {
class Registry;
/// Registers the audio components.
void registerAudioTypes(Registry& registry);
} // namespace eng
