/*
 * Offers bonus coins during the window of a DailyEventTimer and remembers the server date of the
 * last collection. The status text is worked out afresh on every update, while Collect makes its
 * own checks of window, date and earlier collection before it pays through creditCoins.
 */
#include "game/daily/daily_event_bonus.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "game/daily/coin_credit.h"
#include "game/daily/time_manager.h"
#include "game/state/pref_keys.h"

namespace game {

namespace {
// Returns 0 when there is no TimeManager; the callers read 0 as an unknown date.
int serverDate(const eng::Engine& engine) {
    TimeManager* manager = TimeManager::sharedInstance(engine);
    return manager ? manager->getCurrentDateNow() : 0;
}
} // namespace

bool DailyEventBonus::collectedToday() const {
    const int today = serverDate(engine());
    // The test for 0 is needed because the stored date also defaults to 0. Without it, a player
    // who never collected would count as having collected while the date is unknown.
    return today != 0 && engine().prefs().getInt(PrefKeys::kDailyEventBonusDate, 0) == today;
}

void DailyEventBonus::onUpdate() {
    DailyEventTimer* timer = eventTimer.get();
    if (!timer || !timer->isInsideWindow()) {
        setStatus("+" + std::to_string(coins) + " COINS EVERY EVENING");
    } else if (collectedToday()) {
        setStatus("COLLECTED TODAY");
    } else {
        setStatus("TAP TO COLLECT +" + std::to_string(coins));
    }
}

void DailyEventBonus::Collect() {
    DailyEventTimer* timer = eventTimer.get();
    // A missing timer is treated like a closed window, so nothing can be collected without one.
    if (!timer || !timer->isInsideWindow()) {
        eng::logInfo("DailyEventBonus: the event is not on now");
        return;
    }
    const int today = serverDate(engine());
    if (today == 0) {
        return; // no server date yet (the window cannot be open without one)
    }
    if (collectedToday()) {
        eng::logInfo("DailyEventBonus: today's bonus has been collected already");
        return;
    }
    eng::Preferences& prefs = engine().prefs();
    // The day is written before the save that credits the coins, so both are kept together.
    prefs.setInt(PrefKeys::kDailyEventBonusDate, today);
    creditCoins(prefs, coins, coinsLabel.get());
    eng::logInfo("DailyEventBonus: {} bonus coins collected", coins);
}

void DailyEventBonus::setStatus(const std::string& text) {
    // Called on every update, so the label is written only when the text differs.
    if (eng::Label* label = statusLabel.get(); label && label->getText() != text) {
        label->setText(text);
    }
}

void DailyEventBonus::describe(eng::TypeBuilder<DailyEventBonus>& t) {
    t.name("DailyEventBonus")
        .field("eventTimer", &DailyEventBonus::eventTimer)
        .field("coins", &DailyEventBonus::coins)
        .field("statusLabel", &DailyEventBonus::statusLabel)
        .field("coinsLabel", &DailyEventBonus::coinsLabel);
    t.op("Collect", &DailyEventBonus::Collect).op("collectedToday", &DailyEventBonus::collectedToday);
}

} // namespace game
