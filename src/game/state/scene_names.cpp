/*
 * Checks a scene name against the scene table before loading it, so callers can pass stored text
 * directly; the fallback name is loaded without that check.
 */
#include "game/state/scene_names.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"

namespace game {

void openCheckedScene(eng::Engine& engine, const std::string& name) {
    eng::SceneManager& scenes = engine.scenes();
    if (scenes.hasScene(name)) {
        scenes.loadScene(name);
        return;
    }
    eng::logError("Unknown scene '{}': opening {} instead", name, SceneNames::kMainMenu);
    scenes.loadScene(SceneNames::kMainMenu);
}

} // namespace game
