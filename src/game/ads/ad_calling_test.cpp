/*
 * Lets a test panel's buttons trigger ad operations by hand and shows the stored coin total. The
 * button methods forward to AdInitializer's static operations, and ShowAllAds also reaches the
 * Audience Network component through AdInitializer::state(). The full-screen moments go through
 * the mediator, so presses here advance the same stored counters that the game uses.
 */
#include "game/ads/ad_calling_test.h"

#include "engine/core/engine.h"
#include "engine/platform/preferences.h"
#include "game/ads/ad_initializer.h"
#include "game/ads/interstitial_ad_scene.h"
#include "game/state/pref_keys.h"

#include <string>

namespace game {

void AdCallingTest::onStart() {
    showScore();
}

void AdCallingTest::onUpdate() {
    showScore();
}

// Score is updated even when no label is set, and a total that was never stored reads as 0.
// Reading it every frame picks up a changed total without a notification.
void AdCallingTest::showScore() {
    Score = engine().prefs().getInt(PrefKeys::kTotalEarnedCoins, 0);
    if (eng::Label* label = TotalScore.get()) {
        label->setText(std::to_string(Score));
    }
}

void AdCallingTest::ShowBackToMainMenuAd() {
    AdInitializer::ShowBackToMainMenuScreenAdd();
}

void AdCallingTest::ShowGameCompleteAd() {
    AdInitializer::ShowGameCompleteScreenAdd();
}

void AdCallingTest::ShowGameFailAd() {
    AdInitializer::ShowGameFaillScreenAdd();
}

void AdCallingTest::ShowGamePauseAdd() {
    AdInitializer::ShowGamePausedAdd();
}

void AdCallingTest::ShowAdmobIntestetial() {
    AdInitializer::ShowAdmobIntestetial();
}

void AdCallingTest::ShowVideoAds() {
    AdInitializer::ShowVideoAds();
}

// Takes the overload without a callback, so a finished video is paid out by HandleShowResult.
void AdCallingTest::VideoCoinsRewardedVideo() {
    AdInitializer::ShowVideoAdIncentivized();
}

void AdCallingTest::ShowBanner() {
    AdInitializer::ShowBannerView();
}

void AdCallingTest::HideBanner() {
    AdInitializer::HideBannerView();
}

void AdCallingTest::ShowAllAds() {
    // The flags are independent, and no request waits for an earlier ad to close.
    if (TestAdMobInter) {
        AdInitializer::ShowAdmobIntestetial();
    }
    if (TestChartboost) {
        // The handle is null until an AdInitializer with an InterstitialAdScene beside it has
        // started; the step is then skipped.
        if (InterstitialAdScene* fb = AdInitializer::state().FB_InterstitialAdScene_Script.get()) {
            fb->ShowFBInterstitial();
        }
    }
    if (TestVideoAds) {
        AdInitializer::ShowVideoAds();
    }
}

void AdCallingTest::describe(eng::TypeBuilder<AdCallingTest>& t) {
    t.name("AdCallingTest").field("TotalScore", &AdCallingTest::TotalScore);
    t.field("TestAdMobInter", &AdCallingTest::TestAdMobInter)
        .field("TestChartboost", &AdCallingTest::TestChartboost)
        .field("TestVideoAds", &AdCallingTest::TestVideoAds)
        .field("Score", &AdCallingTest::Score);
    t.op("ShowBackToMainMenuAd", &AdCallingTest::ShowBackToMainMenuAd)
        .op("ShowGameCompleteAd", &AdCallingTest::ShowGameCompleteAd)
        .op("ShowGameFailAd", &AdCallingTest::ShowGameFailAd)
        .op("ShowGamePauseAdd", &AdCallingTest::ShowGamePauseAdd)
        .op("ShowAdmobIntestetial", &AdCallingTest::ShowAdmobIntestetial)
        .op("ShowVideoAds", &AdCallingTest::ShowVideoAds)
        .op("VideoCoinsRewardedVideo", &AdCallingTest::VideoCoinsRewardedVideo)
        .op("ShowBanner", &AdCallingTest::ShowBanner)
        .op("HideBanner", &AdCallingTest::HideBanner)
        .op("ShowAllAds", &AdCallingTest::ShowAllAds);
}

} // namespace game
