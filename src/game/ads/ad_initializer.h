#pragma once
#include "engine/ads/sandbox_admob.h"
#include "engine/ads/sandbox_video_ads.h"
#include "engine/core/registry.h"
#include "game/ads/zorv_settings.h"

#include <functional>
#include <memory>
#include <string>

namespace game {

class InterstitialAdScene;
class RectAngleAds;
class AdViewScene;

/// The game's one entry point to advertising. Its start initialises AdMob and the video-ad network
/// once per process and makes the two AdMob banner views; its static operations are called at the
/// game's fixed moments. The full-screen moments take turns between the three networks with one
/// stored counter each, and fall back from AdMob to the video-ad network to Audience Network.
class AdInitializer : public eng::Component {
public:
    // Identifiers, copied from ZorvSettings at every start.
    std::string FLURRY_API_ANDROID;
    std::string FLURRY_API_IOS;
    std::string VIDEO_ADS;
    std::string VIDEO_PROJECT_ID;
    std::string Admob_PROJECT_ID;
    std::string adUnitId;
    std::string adUnitIdIntestetial;

    // Process-wide settings.
    static Brand ApplicationUploadBrand;
    static std::string MORE_APPS_URL_ZORV;
    static std::string MORE_APPS_URL_ZORV1;
    static std::string MORE_APPS_URL_ZORV2;
    static std::string MORE_APPS_URL_ZORV3;
    static std::string MORE_APPS_URL_ZORV4;
    static std::string MORE_APPS_URL_ZORV5;

    /// What the mediator keeps for the life of the running engine: the networks' ad objects belong
    /// to that engine's sandbox and the handles to its components, so none of it may reach the next
    /// engine (the program runs one engine; tests run many in one process).
    struct EngineState {
        std::shared_ptr<eng::AdMobInterstitial> interstitial;
        std::shared_ptr<eng::AdMobBannerView> MediumRectAngleAd_BottomLeft;
        std::shared_ptr<eng::AdMobBannerView> bannerView_TopLeft;
        bool initialized = false;
        eng::Ref<AdInitializer> intance;
        eng::Ref<InterstitialAdScene> FB_InterstitialAdScene_Script;
        eng::Ref<RectAngleAds> FB_RectAngleAds_Script;
        eng::Ref<AdViewScene> FB_BannerAdViewScene_Script;
    };
    /// The running engine's state (an empty one that keeps nothing when no engine runs).
    static EngineState& state();

    /// Puts the process-wide state back as at program start (tests run many engines in one process).
    static void resetProcessState();

    void onStart() override;

    // Full-screen ads.
    static void ShowGameCompleteScreenAdd();
    static void ShowGameFaillScreenAdd();
    static void ShowGamePausedAdd();
    static void ShowGamePlayStartAdd();
    static void ShowBackToMainMenuScreenAdd();
    static void ShowAdmobIntestetial();
    static void ShowVideoAds();
    static void ShowRandomIntertetial();
    void CreateAndLoadInterstitial();

    // Banners and rectangles.
    static void ShowBannerView();
    static void HideBannerView();
    static void ShowBannerViewTopRightCorner();
    static void ShowRectAngleAdd();
    static void HideRectAngleAdd();
    static void ShowAdmobRectAngleAdView();
    static void HideAdmobRectAngleView();
    static void StartGamePlay();

    // The video-ad network's rewarded video.
    static void ShowVideoAdIncentivized();
    static void ShowVideoAdIncentivized(std::function<void(bool)> onVideoPlayed);
    static void HandleShowResult(eng::VideoShowResult result);

    // Links and product data.
    static void MoreAppsButtonPress();
    static void RateUsButtonPress();
    static void FBButtonClick();
    static void TwitterButtonClick();
    static void PrivacyPolicyButtonClick();
    static void GPlusButtonClick();
    static std::string GetbundleIdentifier();
    static std::string GetbundleVersion();
    static std::string GetproductName();

    // Forwarders for scene buttons.
    void ShowGamePlayStartAddNonStatic() { ShowGamePlayStartAdd(); }
    void ShowGamePausedAddNonStatic() { ShowGamePausedAdd(); }
    void ShowGameCompleteScreenAddNonStatic() { ShowGameCompleteScreenAdd(); }
    void ShowGameFaillScreenAddNonStatic() { ShowGameFaillScreenAdd(); }
    void ShowBackToMainMenuScreenAddNonStatic() { ShowBackToMainMenuScreenAdd(); }
    void ShowBannerViewNonStatic() { ShowBannerView(); }
    void HideBannerViewNonStatic() { HideBannerView(); }
    void ShowBannerViewTopRightCornerNonStatic() { ShowBannerViewTopRightCorner(); }
    void ShowRectAnglerViewNonStatic() { ShowAdmobRectAngleAdView(); }
    void HideRectAngleViewNonStatic() { HideAdmobRectAngleView(); }

    static void describe(eng::TypeBuilder<AdInitializer>& t);
    /// Registers the static operations (scene buttons and the console call them by class name).
    static void registerStatics(eng::Registry& registry);
};

} // namespace game
