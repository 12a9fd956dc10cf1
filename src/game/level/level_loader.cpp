/*
 * Prepares the gameplay scene in two steps: onCreated stops the countdown and places the bus, then
 * onStart asks for the objective dialog and builds the level's content. Both take their index from
 * chosenLevel, and a missing piece is logged while the rest of the scene carries on.
 */
#include "game/level/level_loader.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"
#include "game/level/hud.h"
#include "game/state/game_contants.h"

namespace game {

int LevelLoader::chosenLevel() const {
    const int k = GameContants::currentLevel;
    if (!GameContants::isLevelIndex(k)) {
        eng::logError("LevelLoader: level {} is out of range; level 0 is set up instead", k);
        return 0;
    }
    return k;
}

void LevelLoader::onCreated() {
    // Every run starts with the countdown stopped until the player starts the engine, whatever an
    // earlier run of this process left behind.
    GameContants::Timer = false;
    const int k = chosenLevel();
    eng::GameObject* points = vehiclePositions.get();
    eng::GameObject* start = points ? points->child(static_cast<size_t>(k)) : nullptr;
    if (!start) {
        eng::logError("LevelLoader: no start point for level {}; the bus stays where it is", k);
        return;
    }
    const eng::Transform& p = start->transform();
    // The loader's own object moves to the start point as well, even when there is no bus; only
    // the bus also takes the rotation.
    transform().setLocalPosition(p.localPosition());
    if (eng::GameObject* bus = currentVehicle.get()) {
        bus->transform().setLocalRotation(p.localRotation());
        // Local values are copied, so the bus lands on the start point only if the parents of both
        // share one frame.
        bus->transform().setLocalPosition(p.localPosition());
    } else {
        eng::logError("LevelLoader: no bus to place");
    }
}

void LevelLoader::onStart() {
    if (HUD* hud = HUD_Script.get()) {
        hud->showLevelObjectiveDialogWithDelay(0);
    } else {
        eng::logError("LevelLoader: no HUD for the objective dialog");
    }
    const int k = chosenLevel();
    // The size test has to come first because it guards the index: with three templates, level 3
    // stops here. An empty slot stops here too.
    if (k >= static_cast<int>(levelsArray.size()) || levelsArray[k].empty()) {
        eng::logError("LevelLoader: no template for level {}", k);
        return;
    }
    m_content = eng::ObjectRef(engine().scenes().instantiate(levelsArray[k].name));
    if (!m_content) {
        eng::logError("LevelLoader: the template '{}' of level {} could not be made", levelsArray[k].name, k);
    }
}

void LevelLoader::describe(eng::TypeBuilder<LevelLoader>& t) {
    t.name("LevelLoader").field("HUD_Script", &LevelLoader::HUD_Script);
    t.field("levelsArray", &LevelLoader::levelsArray).field("currentVehicle", &LevelLoader::currentVehicle);
    t.field("vehiclePositions", &LevelLoader::vehiclePositions);
}

} // namespace game
