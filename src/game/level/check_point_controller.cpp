/*
 * When a collider tagged "Vehicle" enters, this plays a sound and either hands over to the next
 * checkpoint or, with none set, asks the HUD to complete the level.
 */
#include "game/level/check_point_controller.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/level/hud.h"
#include "game/level/level_hud.h"

namespace game {

namespace {
constexpr int kSoundCheckpoint = 6;
}

void CheckPointController::onStart() {
    levelHud(mHUD, engine());
}

void CheckPointController::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Vehicle")) {
        return;
    }
    playLevelSound(kSoundCheckpoint);
    eng::GameObject* next = nextCheckPoint.get();
    // The last checkpoint stays active, so the bus can enter it again; the HUD drops repeated
    // requests once the level has ended.
    if (!next) {
        if (HUD* hud = levelHud(mHUD, engine())) {
            hud->showLevelCompleteDialogWithDelay(5);
        }
        return;
    }
    next->setActive(true);
    gameObject().setActive(false);
}

void CheckPointController::describe(eng::TypeBuilder<CheckPointController>& t) {
    t.name("CheckPointController").field("nextCheckPoint", &CheckPointController::nextCheckPoint);
    t.field("mHUD", &CheckPointController::mHUD);
}

} // namespace game
