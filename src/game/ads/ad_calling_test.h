#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

namespace game {

/// The ad test panel: one button per ad operation of the mediator, and the player's earned-coin
/// total on screen, read from the preferences store every frame.
class AdCallingTest : public eng::Component {
public:
    eng::Ref<eng::Label> TotalScore;
    /// Which networks ShowAllAds asks: AdMob, the Audience Network interstitial, the video-ad network.
    bool TestAdMobInter = true;
    bool TestChartboost = true;
    bool TestVideoAds = true;
    /// The total last read.
    int Score = 0;

    void onStart() override;
    void onUpdate() override;

    void ShowBackToMainMenuAd();
    void ShowGameCompleteAd();
    void ShowGameFailAd();
    void ShowGamePauseAdd();
    void ShowAdmobIntestetial();
    void ShowVideoAds();
    void VideoCoinsRewardedVideo();
    void ShowBanner();
    void HideBanner();
    /// AdMob, then the Audience Network interstitial, then the video-ad network, each if its flag is set.
    void ShowAllAds();

    static void describe(eng::TypeBuilder<AdCallingTest>& t);

private:
    void showScore();
};

} // namespace game
