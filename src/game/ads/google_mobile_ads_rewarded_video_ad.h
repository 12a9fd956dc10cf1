#pragma once
#include "engine/ads/sandbox_admob.h"
#include "engine/core/registry.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

/// Offers the player an AdMob rewarded video for 1000 coins (added to the earned-coins total). When
/// AdMob has nothing loaded, the request goes to the video-ad network's rewarded video through the
/// ad mediator. Its handlers on the shared rewarded-video object are removed when it is destroyed,
/// so a later copy of the component does not pay a second time.
class GoogleMobileAdsRewardedVideoAd : public eng::Component {
public:
    static constexpr int kRewardCoins = 1000;
    std::string adUnitIdRewardedVideo = "ca-app-pub-7306583429170412/9184725630";
    /// The network's shared rewarded-video object (null until the component starts).
    eng::AdMobRewardedVideo* rewardBasedVideo = nullptr;

    void onStart() override;
    void onDestroyed() override;
    /// The player's request for a rewarded video (bound to a scene button).
    void RewardedVideoCalling();

    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const std::string& type, double amount);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    static void describe(eng::TypeBuilder<GoogleMobileAdsRewardedVideoAd>& t);

private:
    void InitializeIds();
    void RequestRewardedVideo();
    void detach();

    std::weak_ptr<eng::AdSandbox> m_sandbox;
    std::vector<int> m_handlerIds;
};

} // namespace game
