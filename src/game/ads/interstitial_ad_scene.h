#pragma once
#include "engine/ads/sandbox_audience_network.h"
#include "engine/core/registry.h"
#include "game/ads/ad_support.h"

#include <memory>
#include <string>

namespace game {

/// Keeps one Audience Network interstitial loaded for the ad mediator and shows it on request.
class InterstitialAdScene : public eng::Component {
public:
    /// An ad has loaded and has not been shown yet.
    bool isLoaded = false;
    /// The last shown ad was closed normally.
    bool didClose = false;
    /// The network's placement; empty takes the edition's (ads/placements/interstitial).
    std::string placementId;

    /// Disposes any current interstitial and starts loading a new one.
    void LoadInterstitial();
    /// Shows the loaded interstitial, or starts a load and shows nothing.
    void ShowFBInterstitial();
    eng::AnInterstitial* interstitialAd() const { return m_interstitial.get(); }
    double nextRetrySeconds() const { return m_retry.peek(); }

    void onStart() override;
    void onDestroyed() override;
    static void describe(eng::TypeBuilder<InterstitialAdScene>& t);

private:
    std::shared_ptr<eng::AnInterstitial> m_interstitial;
    RetryBackoff m_retry;
    eng::RoutineId m_retryRoutine = 0;
    friend eng::Routine reloadInterstitialLater(InterstitialAdScene* self, double delaySeconds,
                                                std::weak_ptr<eng::AnInterstitial> ad);
};

} // namespace game
