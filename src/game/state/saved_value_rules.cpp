#include "game/state/saved_value_rules.h"

#include "engine/platform/preference_rules.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

#include <string>

namespace game {

namespace {

eng::PreferenceRules makeRules() {
    eng::PreferenceRules rules;
    // Level 0 is always unlocked: at least 1 unlocked level, at most all of them.
    rules.integer(PrefKeys::kUnlockedLevels, 1, GameContants::kLevelCount);
    rules.integer(PrefKeys::kCoinsInHand, 0);
    // Any value but 0 means the bus keys have been written; 0 would overwrite the purchases.
    rules.integer(PrefKeys::kVehicles, 0, 1, 1);
    for (int i = 0; i < GameContants::kVehicleCount; ++i) {
        // Owned exactly when 1: anything else is not owned.
        rules.integer(PrefKeys::kVehicleStatusPrefix + std::to_string(i), 0, 1, 0);
    }
    // A running total that rewards raise and anything may lower: every int is valid.
    rules.integer(PrefKeys::kTotalEarnedCoins);
    rules.text(PrefKeys::kSceneToLoadName);
    rules.text(PrefKeys::kDailyTimer);
    // Server dates as numbers; the daily reward judges their meaning itself.
    rules.integer(PrefKeys::kDailyDate);
    rules.integer(PrefKeys::kDailyEventBonusDate);
    for (const char* counter : {PrefKeys::kAdsGameStart, PrefKeys::kAdsGamePause, PrefKeys::kAdsGameComplete,
                                PrefKeys::kAdsGameFail}) {
        rules.integer(counter, 0, 3, 0);
    }
    rules.integer(PrefKeys::kRectAngleAds, 0, 1, 0);
    rules.integer(PrefKeys::kSmartBannerView, 0, 1, 0);
    return rules;
}

} // namespace

const eng::PreferenceRules& savedValueRules() {
    static const eng::PreferenceRules rules = makeRules();
    return rules;
}

int conformSavedValues(eng::Preferences& prefs) {
    return savedValueRules().conform(prefs);
}

} // namespace game
