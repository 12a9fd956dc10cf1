/*
 * Turns a press of P into a call on the HUD of the same object: resume while paused, the pause
 * dialog while driving, and nothing in other states.
 */
#include "game/level/pause_key.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "game/level/hud.h"

namespace game {

void PauseKey::onUpdate() {
    static const eng::KeyId p = eng::Input::keyId("p");
    if (!eng::InputSystem::of(engine()).keyDown(p)) {
        return;
    }
    HUD* hud = getComponent<HUD>();
    if (!hud) {
        return;
    }
    if (hud->paused()) {
        hud->gameResumed();
    } else if (hud->isDriving()) {
        hud->showLevelPausedDialogWithDelay(0);
    }
}

void PauseKey::describe(eng::TypeBuilder<PauseKey>& t) {
    t.name("PauseKey");
}

} // namespace game
