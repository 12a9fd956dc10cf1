/*
 * When a collider tagged "Player" enters the trigger, the coin's value is added to the shared
 * total and stored, the object is destroyed and the HUD's coin label is refreshed.
 */
#include "game/level/coins_collector.h"

#include "engine/core/engine.h"
#include "engine/core/saturating.h"
#include "engine/physics/collider.h"
#include "engine/platform/preferences.h"
#include "game/level/hud.h"
#include "game/level/level_hud.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"
#include "game/state/progress_save.h"

namespace game {

namespace {
constexpr int kSoundCoin = 5;
constexpr int kCoinValue = 20;
} // namespace

void CoinsCollector::onStart() {
    levelHud(mHUD, engine());
}

void CoinsCollector::onTriggerEnter(eng::Collider& other) {
    if (m_collected || !other.gameObject().compareTag("Player")) {
        return;
    }
    m_collected = true;
    playLevelSound(kSoundCoin);
    GameContants::coinsInHand = eng::saturatingAdd(GameContants::coinsInHand, kCoinValue);
    // This must come before the HUD refresh below: TotalCoinsInHande() reloads the total from the
    // preferences, so an unstored coin would vanish from both the label and coinsInHand.
    engine().prefs().setInt(PrefKeys::kCoinsInHand, GameContants::coinsInHand);
    saveProgressAtEndOfFrame(engine());
    engine().destroy(&gameObject());
    if (HUD* hud = levelHud(mHUD, engine())) {
        hud->TotalCoinsInHande();
    }
}

void CoinsCollector::describe(eng::TypeBuilder<CoinsCollector>& t) {
    t.name("CoinsCollector").field("mHUD", &CoinsCollector::mHUD);
}

} // namespace game
