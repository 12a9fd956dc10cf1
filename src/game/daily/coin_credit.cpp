/*
 * Grants coins by adding them to the stored balance, without overflow, and passing the result on
 * to the preferences, the copy in memory and an optional label.
 */
#include "game/daily/coin_credit.h"

#include "engine/core/log.h"
#include "engine/core/saturating.h"
#include "engine/platform/preferences.h"
#include "engine/ui/label.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

#include <string>

namespace game {

int creditCoins(eng::Preferences& prefs, int coins, eng::Label* label) {
    // The store holds the balance; the copy in memory follows it.
    const int balance =
        eng::saturatingAdd(prefs.getInt(PrefKeys::kCoinsInHand, PrefKeys::kDefaultCoins), coins);
    prefs.setInt(PrefKeys::kCoinsInHand, balance);
    // A failed save does not undo the grant: the preferences already hold the new balance, and
    // memory and label follow it.
    if (!prefs.save()) {
        eng::logError("The {} coins granted could not be saved yet; they are kept for the next save", coins);
    }
    GameContants::coinsInHand = balance;
    if (label) {
        label->setText(std::to_string(balance));
    }
    return balance;
}

} // namespace game
