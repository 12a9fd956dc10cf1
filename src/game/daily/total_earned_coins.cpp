/*
 * Adds rewarded coins to a total in the preferences through one shared helper; Score is read once
 * at start and does not follow later additions.
 */
#include "game/daily/total_earned_coins.h"

#include "engine/core/engine.h"
#include "engine/core/saturating.h"
#include "engine/platform/preferences.h"
#include "game/state/pref_keys.h"

namespace game {

namespace {
void addToTotal(int coins) {
    // The callers are static and have no component to ask for its engine; without a current engine
    // the coins are not counted.
    eng::Engine* e = eng::Engine::current();
    if (!e) {
        return;
    }
    eng::Preferences& prefs = e->prefs();
    prefs.setInt(PrefKeys::kTotalEarnedCoins,
                 eng::saturatingAdd(prefs.getInt(PrefKeys::kTotalEarnedCoins, 0), coins));
}
} // namespace

void TotalEarnedCoins::onStart() {
    Score = engine().prefs().getInt(PrefKeys::kTotalEarnedCoins, 0);
}

void TotalEarnedCoins::CoinsRewardedAfterAd(int Coins) {
    addToTotal(Coins);
}

void TotalEarnedCoins::CoinsRewardedAfterGameComplete(int Coins) {
    addToTotal(Coins);
}

void TotalEarnedCoins::CoinsRewardedAfterFreePlay(int Coins) {
    addToTotal(Coins);
}

void TotalEarnedCoins::describe(eng::TypeBuilder<TotalEarnedCoins>& t) {
    t.name("TotalEarnedCoins").field("Score", &TotalEarnedCoins::Score);
}

} // namespace game
