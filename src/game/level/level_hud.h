#pragma once
#include "engine/core/component.h"

namespace eng {
class Engine;
}

namespace game {

class HUD;

/// The HUD of the running level, found by its tag "HUD"; null when the scene has none.
HUD* findLevelHud(eng::Engine& engine);

/// The cached HUD, looked up again by its tag while the reference is empty: level content comes
/// from templates, which cannot point at the scene's HUD.
HUD* levelHud(eng::Ref<HUD>& cached, eng::Engine& engine);

/// Plays one of the sound manager's sounds, when there is a sound manager.
void playLevelSound(int soundID);

} // namespace game
