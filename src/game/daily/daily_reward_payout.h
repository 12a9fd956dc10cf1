#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "game/daily/daily_reward.h"

namespace game {

/// What a claimed daily reward is worth in this game: its RewardToEarn in spendable coins, saved at
/// once together with the claim itself. Placed in the menu scene beside the reward.
class DailyRewardPayout : public eng::Component {
public:
    eng::Ref<DailyReward> reward;
    /// The menu's coin label, showing the new balance.
    eng::Ref<eng::Label> coinsLabel;
    /// Coins granted by claims so far (this scene's run).
    int paidOut = 0;

    void onStart() override;
    void onDestroyed() override;

    static void describe(eng::TypeBuilder<DailyRewardPayout>& t);

private:
    int m_listener = 0;
};

} // namespace game
