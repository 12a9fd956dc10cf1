/*
 * A collider tagged "Vehicle" entering the trigger makes the HUD fail the level with this zone's
 * reason.
 */
#include "game/level/game_over.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/level/hud.h"
#include "game/level/level_hud.h"

namespace game {

void GameOver::onTriggerEnter(eng::Collider& other) {
    if (!other.gameObject().compareTag("Vehicle")) {
        return;
    }
    if (HUD* hud = levelHud(HUD_Script, engine())) {
        // The reason has to go first: the request below marks the level as ended, and from then on
        // the HUD ignores new reasons.
        hud->setFailReason(reason);
        hud->showLevelFailedDialogWithDelay(0);
    }
}

void GameOver::describe(eng::TypeBuilder<GameOver>& t) {
    t.name("GameOver").field("HUD_Script", &GameOver::HUD_Script).field("reason", &GameOver::reason);
}

} // namespace game
