/*
 * Finds the HUD by its tag and keeps it in the caller's reference, so the search is repeated only
 * while that reference is empty, and forwards sounds to the sound manager.
 */
#include "game/level/level_hud.h"

#include "engine/core/engine.h"
#include "game/level/hud.h"
#include "game/state/sound_manager.h"

namespace game {

HUD* findLevelHud(eng::Engine& engine) {
    eng::GameObject* o = engine.findWithTag("HUD");
    return o ? o->getComponent<HUD>() : nullptr;
}

HUD* levelHud(eng::Ref<HUD>& cached, eng::Engine& engine) {
    if (!cached) {
        cached = eng::Ref<HUD>(findLevelHud(engine));
    }
    return cached.get();
}

void playLevelSound(int soundID) {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySound(soundID);
    }
}

} // namespace game
