#pragma once
#include "engine/core/registry.h"

namespace game {

/// Running total of coins granted as rewards, kept under "TotalEarnedCoins" apart from the
/// spendable balance. The operations write the store but do not save it.
class TotalEarnedCoins : public eng::Component {
public:
    /// Copy of the saved total, taken when the component starts.
    int Score = 0;

    void onStart() override;

    static void CoinsRewardedAfterAd(int Coins);
    static void CoinsRewardedAfterGameComplete(int Coins);
    static void CoinsRewardedAfterFreePlay(int Coins);

    static void describe(eng::TypeBuilder<TotalEarnedCoins>& t);
};

} // namespace game
