/*
 * Turns claims of a daily reward into coins: a listener added on start credits each claim made
 * while the reward was available, counts it in paidOut, and is removed when this component is
 * destroyed, because it captures this.
 */
#include "game/daily/daily_reward_payout.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/daily/coin_credit.h"

namespace game {

void DailyRewardPayout::onStart() {
    DailyReward* target = reward.get();
    if (!target) {
        eng::logError("DailyRewardPayout: no DailyReward to pay for");
        return;
    }
    m_listener = target->addClaimListener([this](int amount, bool wasAvailable) {
        if (!wasAvailable) {
            eng::logWarning("DailyRewardPayout: a claim while the reward was not available pays nothing");
            return;
        }
        creditCoins(engine().prefs(), amount, coinsLabel.get());
        paidOut += amount;
    });
}

void DailyRewardPayout::onDestroyed() {
    // The reward may be gone before this component, and m_listener is still 0 when onStart() found
    // no reward.
    if (DailyReward* target = reward.get(); target && m_listener) {
        target->removeClaimListener(m_listener);
    }
}

void DailyRewardPayout::describe(eng::TypeBuilder<DailyRewardPayout>& t) {
    t.name("DailyRewardPayout")
        .field("reward", &DailyRewardPayout::reward)
        .field("coinsLabel", &DailyRewardPayout::coinsLabel)
        .field("paidOut", &DailyRewardPayout::paidOut);
}

} // namespace game
