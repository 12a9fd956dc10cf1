/*
 * Passes a scene name across a scene change by way of the preferences: LoadLevel stores it and
 * opens the loading scene, whose relay reads it back and opens the target.
 */
#include "game/state/zorv_application.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/state/pref_keys.h"
#include "game/state/scene_names.h"

namespace game {

void ZorvApplication::LoadLevel(std::string name) {
    eng::Engine* engine = eng::Engine::current();
    if (!engine) {
        return;
    }
    // Stored before the load is requested, because the relay's onStart reads this key. Each call
    // replaces the previous target.
    engine->prefs().setString(PrefKeys::kSceneToLoadName, name);
    engine->scenes().loadScene(SceneNames::kInGameLoading);
}

void ZorvInGameLoading::onStart() {
    std::string target = engine().prefs().getString(PrefKeys::kSceneToLoadName);
    if (target == SceneNames::kInGameLoading) {
        // The relay opening itself would reload forever, one scene a frame.
        eng::logError("The loading relay cannot open itself: opening {} instead", SceneNames::kMainMenu);
        engine().scenes().loadScene(SceneNames::kMainMenu);
        return;
    }
    // The stored text may not match a known scene, so it goes through the checked open.
    openCheckedScene(engine(), target);
}

} // namespace game
