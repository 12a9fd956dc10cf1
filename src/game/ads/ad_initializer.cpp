/*
 * Chooses which network answers each ad moment and keeps the networks' objects in the engine's
 * local EngineState. onStart fills that state with component handles and, once per engine, starts
 * the networks and creates two hidden AdMob views; the static operations then reach them through
 * state(), so onStart has to run before those ads can appear. Full-screen moments step a stored
 * counter through cycleStep, which runs chainA, chainV or chainN. Banners and rectangles alternate
 * networks by a stored 0 or 1, which the matching hide call reads back.
 */
#include "game/ads/ad_initializer.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "game/ads/ad_support.h"
#include "game/ads/interstitial_ad_scene.h"
#include "game/ads/rect_angle_ads.h"
#include "game/daily/total_earned_coins.h"
#include "game/state/pref_keys.h"

#include <stdexcept>

namespace game {

namespace {

constexpr const char* kFirstDeveloperPage = "https://play.google.com/store/apps/developer?id=Zorv+Games";
constexpr const char* kSecondDeveloperPage = "https://play.google.com/store/apps/developer?id=Zorv+Studio";
constexpr int kRewardCoins = 1000;

using Chain = void (*)();

// One step of a full-screen cycle: the next counter value is written before the ad is asked for.
// A stored value outside 0..3 shows nothing and is left as it is.
void cycleStep(const char* key, const Chain (&chains)[4]) {
    eng::Engine* e = eng::Engine::current();
    if (!e) {
        return;
    }
    // A counter that was never stored reads as 0, so a new cycle begins with chains[0].
    int value = e->prefs().getInt(key, 0);
    if (value < 0 || value > 3) {
        return;
    }
    // With 3 stored, (3 + 1) % 4 writes 0 and chains[3] runs, closing the round of four. A chain
    // that shows nothing still uses up its turn.
    e->prefs().setInt(key, (value + 1) % 4);
    chains[value]();
}

// The chain functions give the three networks one signature for the tables below. A failed AdMob
// load leads on to ShowVideoAds and, with no video ready, to chainN.
void chainA() {
    AdInitializer::ShowAdmobIntestetial();
}
void chainV() {
    AdInitializer::ShowVideoAds();
}
// End of the fallback: with no InterstitialAdScene handle the moment passes without an ad.
void chainN() {
    if (InterstitialAdScene* an = AdInitializer::state().FB_InterstitialAdScene_Script.get()) {
        an->ShowFBInterstitial();
    }
}

bool onAndroid() {
    eng::Engine* e = eng::Engine::current();
    return e && e->app().isAndroid();
}

// Turns a missing view into an exception. The callers run inside adGuarded, so a show or hide
// before the view was made ends in a log line, not a null dereference.
eng::AdMobBannerView& existing(const std::shared_ptr<eng::AdMobBannerView>& view) {
    if (!view) {
        throw std::runtime_error("the AdMob banner view does not exist");
    }
    return *view;
}

void openUrl(const std::string& url) {
    if (eng::Engine* e = eng::Engine::current(); e && !url.empty()) {
        e->app().openUrl(url);
    }
}

// Looks under ads/links/, so the key twitter reads ads/links/twitter; without an engine the
// fallback is returned.
std::string link(const char* key, const char* fallback) {
    eng::Engine* e = eng::Engine::current();
    return e ? e->configString(std::string("ads/links/") + key, fallback) : fallback;
}

} // namespace

// These statics outlive an engine, unlike EngineState. resetProcessState repeats the defaults, so
// change both together.
Brand AdInitializer::ApplicationUploadBrand = Brand::Zorv;
std::string AdInitializer::MORE_APPS_URL_ZORV = kFirstDeveloperPage;
std::string AdInitializer::MORE_APPS_URL_ZORV1 = kSecondDeveloperPage;
std::string AdInitializer::MORE_APPS_URL_ZORV2 = kSecondDeveloperPage;
std::string AdInitializer::MORE_APPS_URL_ZORV3 = kSecondDeveloperPage;
std::string AdInitializer::MORE_APPS_URL_ZORV4 = kSecondDeveloperPage;
std::string AdInitializer::MORE_APPS_URL_ZORV5 = kSecondDeveloperPage;

AdInitializer::EngineState& AdInitializer::state() {
    if (eng::Engine* e = eng::Engine::current()) {
        return e->local<EngineState>();
    }
    // With no engine, one static object is emptied and handed out on each call: callers get a
    // valid reference, but anything written to it is gone at the next call.
    static EngineState detached;
    detached = {};
    return detached;
}

void AdInitializer::resetProcessState() {
    ApplicationUploadBrand = Brand::Zorv;
    MORE_APPS_URL_ZORV = kFirstDeveloperPage;
    MORE_APPS_URL_ZORV1 = MORE_APPS_URL_ZORV2 = MORE_APPS_URL_ZORV3 = MORE_APPS_URL_ZORV4 =
        MORE_APPS_URL_ZORV5 = kSecondDeveloperPage;
    // Clears initialized as well, so the next onStart sets up the networks again even in the same
    // engine.
    state() = {};
}

void AdInitializer::onStart() {
    // The handles are renewed at every start, ahead of the initialized check, because a later
    // AdInitializer in the same engine brings its own components while the network objects stay.
    EngineState& st = engine().local<EngineState>();
    st.FB_InterstitialAdScene_Script = eng::Ref<InterstitialAdScene>(getComponent<InterstitialAdScene>());
    st.FB_RectAngleAds_Script = eng::Ref<RectAngleAds>(getComponent<RectAngleAds>());
    st.FB_BannerAdViewScene_Script = eng::Ref<AdViewScene>(getComponent<AdViewScene>());
    st.intance = eng::Ref<AdInitializer>(this);

    FLURRY_API_ANDROID = ZorvSettings::getFLURRY_API_ANDROID();
    FLURRY_API_IOS = ZorvSettings::getFLURRY_API_IOS();
    VIDEO_ADS = ZorvSettings::getVIDEO_ADS_ANDROID();
    VIDEO_PROJECT_ID = ZorvSettings::getVIDEO_PROJECT_ID_ANDROID();
    Admob_PROJECT_ID = ZorvSettings::getADMOB_PROJECT_ID_ANDROID();
    adUnitId = ZorvSettings::getAD_UNIT_ID_ANDROID();
    adUnitIdIntestetial = ZorvSettings::getAD_UNIT_ID_INTERSTETIAL_ANDROID();
    ApplicationUploadBrand = ZorvSettings::getAPPLICATION_UPLOAD_BRAND_ANDROID();
    // The present value is the fallback, so an address taken at one start is the default at the
    // next. One entry, moreAppsSecond, feeds all five secondary addresses.
    MORE_APPS_URL_ZORV = link("moreAppsFirst", MORE_APPS_URL_ZORV.c_str());
    std::string second = link("moreAppsSecond", MORE_APPS_URL_ZORV1.c_str());
    MORE_APPS_URL_ZORV1 = MORE_APPS_URL_ZORV2 = MORE_APPS_URL_ZORV3 = MORE_APPS_URL_ZORV4 =
        MORE_APPS_URL_ZORV5 = second;

    if (st.initialized) {
        return;
    }
    // An exception ends the block at the failing step. If creating the rectangle throws, for
    // instance, bannerView_TopLeft stays null and later calls on it end in existing().
    adGuarded("Error Initializing Ads", [&] {
        eng::AdSandbox& ads = eng::AdSandbox::of(engine());
        ads.admob().initialize(Admob_PROJECT_ID);
        st.initialized = true;
        engine().app().setKeepScreenAwake(true);
        eng::logInfo("Initializing Ads");
        ads.videoAds().initialize(VIDEO_ADS, false);
        eng::logInfo("Analytics project {}", VIDEO_PROJECT_ID);
        // Both AdMob views share adUnitId and finish hidden, so the later show operations only
        // call show() on an existing object.
        st.MediumRectAngleAd_BottomLeft = ads.admob().createBannerView(
            adUnitId, eng::AdMobSize::MediumRectangle, eng::AdMobPosition::BottomLeft);
        st.MediumRectAngleAd_BottomLeft->loadAd();
        st.MediumRectAngleAd_BottomLeft->show();
        st.MediumRectAngleAd_BottomLeft->hide();
        st.bannerView_TopLeft =
            ads.admob().createBannerView(adUnitId, eng::AdMobSize::SmartBanner, eng::AdMobPosition::TopLeft);
        st.bannerView_TopLeft->loadAd();
        st.bannerView_TopLeft->show();
        st.bannerView_TopLeft->hide();
    });
}

// ---------------------------------------------------------------------------------------------
// Full-screen ads

void AdInitializer::ShowGameCompleteScreenAdd() {
    // With 2 stored, the call writes 3 and runs chainA, an AdMob interstitial.
    static constexpr Chain kChains[4] = {chainV, chainN, chainA, chainN};
    cycleStep(PrefKeys::kAdsGameComplete, kChains);
}

void AdInitializer::ShowGameFaillScreenAdd() {
    static constexpr Chain kChains[4] = {chainA, chainN, chainV, chainN};
    cycleStep(PrefKeys::kAdsGameFail, kChains);
}

void AdInitializer::ShowGamePausedAdd() {
    // Entries 3 and 0 are both chainN, so two pauses in a row across the wrap ask the Audience
    // Network: from a fresh counter the order is N, A, V, N, N, A.
    static constexpr Chain kChains[4] = {chainN, chainA, chainV, chainN};
    cycleStep(PrefKeys::kAdsGamePause, kChains);
}

void AdInitializer::ShowGamePlayStartAdd() {
    static constexpr Chain kChains[4] = {chainA, chainN, chainV, chainN};
    cycleStep(PrefKeys::kAdsGameStart, kChains);
}

// Shares the kAdsGameStart counter, so a return to the menu also moves the cycle of game starts:
// after a start that read 0, the menu call reads 1 and runs chainN.
void AdInitializer::ShowBackToMainMenuScreenAdd() {
    ShowGamePlayStartAdd();
}

// Needs a started component, because the interstitial's unit id is a member filled by onStart.
// Without one the call does nothing and tries no other network.
void AdInitializer::ShowAdmobIntestetial() {
    if (AdInitializer* mediator = state().intance.get()) {
        mediator->CreateAndLoadInterstitial();
    }
}

// Only requests the ad; its events do the rest: loaded shows it, failed goes to ShowVideoAds,
// closed destroys it. The handlers are attached before loadAd(), so an event raised during that
// call is not missed.
void AdInitializer::CreateAndLoadInterstitial() {
    adGuarded("Loging Flurry", [&] {
        auto ad = eng::AdSandbox::of(engine()).admob().createInterstitial(adUnitIdIntestetial);
        // This shared pointer keeps the ad alive after the function returns. The handlers below
        // hold it weakly because the ad stores them, and a strong capture would make the ad own
        // itself.
        engine().local<EngineState>().interstitial = ad;
        // Each handler acts on the interstitial that raised the event, not on whichever one the
        // state holds by then: a newer request must not be shown or destroyed by an older one's events.
        std::weak_ptr<eng::AdMobInterstitial> raiser = ad;
        ad->onAdClosed.add([raiser] {
            if (auto a = raiser.lock()) {
                a->destroy();
            }
        });
        ad->onAdLoaded.add([raiser] {
            if (auto a = raiser.lock()) {
                // The event can come after the outer guard has been left, so show() needs a guard
                // of its own.
                adGuarded("Loging Flurry", [&] { a->show(); });
            }
        });
        ad->onAdFailedToLoad.add([](const std::string&) { ShowVideoAds(); });
        ad->loadAd();
    });
}

void AdInitializer::ShowVideoAds() {
    adGuarded("Loging Flurry", [] {
        eng::AdSandbox* ads = currentAdSandbox();
        if (!ads) {
            return;
        }
        // A plain video passes no result handler and so grants no coins here; with none ready, the
        // Audience Network interstitial takes its place.
        if (ads->videoAds().isReady()) {
            ads->videoAds().show("", nullptr);
        } else {
            chainN();
        }
    });
}

void AdInitializer::ShowRandomIntertetial() {
    adGuarded("Loging Flurry", [] {
        eng::Engine* e = eng::Engine::current();
        if (!e) {
            return;
        }
        // Draws of 0 to 4 choose AdMob, 5 and above the video-ad network.
        if (e->random().intRange(0, 9) <= 4) {
            ShowAdmobIntestetial();
        } else {
            ShowVideoAds();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Banners and rectangles

void AdInitializer::ShowBannerView() {
    if (!onAndroid()) {
        return;
    }
    adGuarded("Exception Hiding Banner", [] {
        eng::Preferences& prefs = eng::Engine::current()->prefs();
        int value = prefs.getInt(PrefKeys::kSmartBannerView, 0);
        if (value == 0) {
            // The stored value tells HideBannerView which banner is up: a call that reads 0 writes
            // 1 and loads the Audience Network banner, and the next writes 0 and shows the AdMob
            // view. The turn passes even if existing() then throws; values other than 0 and 1 do
            // nothing.
            prefs.setInt(PrefKeys::kSmartBannerView, 1);
            if (AdViewScene* banner = state().FB_BannerAdViewScene_Script.get()) {
                banner->LoadBanner();
            }
        } else if (value == 1) {
            prefs.setInt(PrefKeys::kSmartBannerView, 0);
            existing(state().bannerView_TopLeft).show();
        }
    });
}

void AdInitializer::HideBannerView() {
    adGuarded("Exception Hiding Banner", [] {
        eng::Engine* e = eng::Engine::current();
        if (!e) {
            return;
        }
        // Reads the value without changing it, so repeated hides address the same banner.
        int value = e->prefs().getInt(PrefKeys::kSmartBannerView, 0);
        if (value == 0) {
            existing(state().bannerView_TopLeft).hide();
        } else if (value == 1) {
            if (AdViewScene* banner = state().FB_BannerAdViewScene_Script.get()) {
                banner->HideFBBannerView();
            }
        }
    });
}

void AdInitializer::ShowBannerViewTopRightCorner() {
    if (!onAndroid()) {
        return;
    }
    adGuarded("Exception Hiding Banner", [] { existing(state().bannerView_TopLeft).show(); });
}

void AdInitializer::ShowRectAngleAdd() {
    eng::Engine* e = eng::Engine::current();
    if (!e) {
        return;
    }
    // Alternates like ShowBannerView, under its own key. The value flips on any platform, but the
    // Android check sits in ShowAdmobRectAngleAdView, so elsewhere a call that reads 1 shows
    // nothing.
    int value = e->prefs().getInt(PrefKeys::kRectAngleAds, 0);
    if (value == 0) {
        e->prefs().setInt(PrefKeys::kRectAngleAds, 1);
        if (RectAngleAds* rect = state().FB_RectAngleAds_Script.get()) {
            rect->LoadFB_RectAngleAd();
        }
    } else if (value == 1) {
        e->prefs().setInt(PrefKeys::kRectAngleAds, 0);
        ShowAdmobRectAngleAdView();
    }
}

void AdInitializer::HideRectAngleAdd() {
    eng::Engine* e = eng::Engine::current();
    if (!e) {
        return;
    }
    // 1 means that the last ShowRectAngleAdd chose the Audience Network; 0 means AdMob, or no call
    // yet.
    int value = e->prefs().getInt(PrefKeys::kRectAngleAds, 0);
    if (value == 0) {
        HideAdmobRectAngleView();
    } else if (value == 1) {
        if (RectAngleAds* rect = state().FB_RectAngleAds_Script.get()) {
            rect->HideFB_RectAngleAd();
        }
    }
}

void AdInitializer::ShowAdmobRectAngleAdView() {
    if (!onAndroid()) {
        return;
    }
    adGuarded("Exception Hiding Banner", [] { existing(state().MediumRectAngleAd_BottomLeft).show(); });
}

void AdInitializer::HideAdmobRectAngleView() {
    adGuarded("Exception Hiding Banner", [] { existing(state().MediumRectAngleAd_BottomLeft).hide(); });
}

// Which banner is hidden follows from the value ShowBannerView last stored.
void AdInitializer::StartGamePlay() {
    HideBannerView();
}

// ---------------------------------------------------------------------------------------------
// Rewarded video of the video-ad network

void AdInitializer::ShowVideoAdIncentivized() {
    adGuarded("Loging Flurry", [] {
        eng::AdSandbox* ads = currentAdSandbox();
        if (ads && ads->videoAds().isReady(eng::SandboxVideoAds::kRewardedPlacement)) {
            ads->videoAds().show(eng::SandboxVideoAds::kRewardedPlacement, HandleShowResult);
        }
    });
}

void AdInitializer::ShowVideoAdIncentivized(std::function<void(bool)> onVideoPlayed) {
    adGuarded("Loging Flurry", [&] {
        eng::AdSandbox* ads = currentAdSandbox();
        if (!ads || !ads->videoAds().isReady(eng::SandboxVideoAds::kRewardedPlacement)) {
            // With no video to play, the caller is told false at once. An empty function is
            // accepted and ignored.
            if (onVideoPlayed) {
                onVideoPlayed(false);
            }
            return;
        }
        // The callback is copied into the handler, so it stays valid however late the result
        // comes. Finished gives true, Skipped and Failed give false; any reward is left to the
        // caller, as HandleShowResult is not involved.
        ads->videoAds().show(eng::SandboxVideoAds::kRewardedPlacement,
                             [onVideoPlayed](eng::VideoShowResult r) {
                                 if (onVideoPlayed) {
                                     onVideoPlayed(r == eng::VideoShowResult::Finished);
                                 }
                             });
    });
}

// Pays kRewardCoins, 1000 coins, for Finished alone; the other results are just logged.
void AdInitializer::HandleShowResult(eng::VideoShowResult result) {
    switch (result) {
    case eng::VideoShowResult::Finished:
        TotalEarnedCoins::CoinsRewardedAfterAd(kRewardCoins);
        eng::logInfo("The ad was successfully shown.");
        break;
    case eng::VideoShowResult::Skipped:
        eng::logInfo("The ad was skipped before reaching the end.");
        break;
    case eng::VideoShowResult::Failed:
        eng::logError("The ad failed to be shown.");
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Links and product data

void AdInitializer::MoreAppsButtonPress() {
    // onStart gives Zorv1 to Zorv5 the same address, so after it the brand picks between two
    // pages.
    switch (ApplicationUploadBrand) {
    case Brand::Zorv:
        openUrl(MORE_APPS_URL_ZORV);
        break;
    case Brand::Zorv1:
        openUrl(MORE_APPS_URL_ZORV1);
        break;
    case Brand::Zorv2:
        openUrl(MORE_APPS_URL_ZORV2);
        break;
    case Brand::Zorv3:
        openUrl(MORE_APPS_URL_ZORV3);
        break;
    case Brand::Zorv4:
        openUrl(MORE_APPS_URL_ZORV4);
        break;
    case Brand::Zorv5:
        openUrl(MORE_APPS_URL_ZORV5);
        break;
    }
}

void AdInitializer::RateUsButtonPress() {
    // The package id is appended as the query, so a configured appDetails entry must be a page
    // address without a query of its own.
    openUrl(link("appDetails", "https://play.google.com/store/apps/details") +
            "?id=" + ZorvSettings::getANDROID_PACKAGE());
}

void AdInitializer::FBButtonClick() {
    openUrl(link("facebook", "https://www.facebook.com/zorvgames"));
}

void AdInitializer::TwitterButtonClick() {
    openUrl(link("twitter", "https://twitter.com/zorvgames"));
}

void AdInitializer::PrivacyPolicyButtonClick() {
    openUrl(link("privacyPolicy", "https://zorvgames.example.com/privacy-policy.html"));
}

void AdInitializer::GPlusButtonClick() {}

std::string AdInitializer::GetbundleIdentifier() {
    return ZorvSettings::getANDROID_PACKAGE();
}

std::string AdInitializer::GetbundleVersion() {
    return ZorvSettings::getBUNDLE_VERSION();
}

std::string AdInitializer::GetproductName() {
    return ZorvSettings::getNAME();
}

// ---------------------------------------------------------------------------------------------

void AdInitializer::describe(eng::TypeBuilder<AdInitializer>& t) {
    t.name("AdInitializer");
    t.field("FLURRY_API_ANDROID", &AdInitializer::FLURRY_API_ANDROID)
        .field("FLURRY_API_IOS", &AdInitializer::FLURRY_API_IOS)
        .field("VIDEO_ADS", &AdInitializer::VIDEO_ADS)
        .field("VIDEO_PROJECT_ID", &AdInitializer::VIDEO_PROJECT_ID)
        .field("Admob_PROJECT_ID", &AdInitializer::Admob_PROJECT_ID)
        .field("adUnitId", &AdInitializer::adUnitId)
        .field("adUnitIdIntestetial", &AdInitializer::adUnitIdIntestetial);
    t.op("CreateAndLoadInterstitial", &AdInitializer::CreateAndLoadInterstitial);
    // The two rectangle forwarders go directly to the AdMob view, past the alternation in
    // ShowRectAngleAdd and HideRectAngleAdd.
    t.op("ShowGamePlayStartAddNonStatic", &AdInitializer::ShowGamePlayStartAddNonStatic)
        .op("ShowGamePausedAddNonStatic", &AdInitializer::ShowGamePausedAddNonStatic)
        .op("ShowGameCompleteScreenAddNonStatic", &AdInitializer::ShowGameCompleteScreenAddNonStatic)
        .op("ShowGameFaillScreenAddNonStatic", &AdInitializer::ShowGameFaillScreenAddNonStatic)
        .op("ShowBackToMainMenuScreenAddNonStatic", &AdInitializer::ShowBackToMainMenuScreenAddNonStatic)
        .op("ShowBannerViewNonStatic", &AdInitializer::ShowBannerViewNonStatic)
        .op("HideBannerViewNonStatic", &AdInitializer::HideBannerViewNonStatic)
        .op("ShowBannerViewTopRightCornerNonStatic", &AdInitializer::ShowBannerViewTopRightCornerNonStatic)
        .op("ShowRectAnglerViewNonStatic", &AdInitializer::ShowRectAnglerViewNonStatic)
        .op("HideRectAngleViewNonStatic", &AdInitializer::HideRectAngleViewNonStatic);
}

void AdInitializer::registerStatics(eng::Registry& registry) {
    const std::string c = "AdInitializer";
    using V = void (*)();
    // The table takes functions of type void(). The cast picks the ShowVideoAdIncentivized
    // overload without parameters; the getters return strings, do not fit the table and are added
    // separately below.
    for (auto [name, fn] : std::initializer_list<std::pair<const char*, V>>{
             {"ShowGameCompleteScreenAdd", &ShowGameCompleteScreenAdd},
             {"ShowGameFaillScreenAdd", &ShowGameFaillScreenAdd},
             {"ShowGamePausedAdd", &ShowGamePausedAdd},
             {"ShowGamePlayStartAdd", &ShowGamePlayStartAdd},
             {"ShowBackToMainMenuScreenAdd", &ShowBackToMainMenuScreenAdd},
             {"ShowAdmobIntestetial", &ShowAdmobIntestetial},
             {"ShowVideoAds", &ShowVideoAds},
             {"ShowRandomIntertetial", &ShowRandomIntertetial},
             {"ShowBannerView", &ShowBannerView},
             {"HideBannerView", &HideBannerView},
             {"ShowBannerViewTopRightCorner", &ShowBannerViewTopRightCorner},
             {"ShowRectAngleAdd", &ShowRectAngleAdd},
             {"HideRectAngleAdd", &HideRectAngleAdd},
             {"ShowAdmobRectAngleAdView", &ShowAdmobRectAngleAdView},
             {"HideAdmobRectAngleView", &HideAdmobRectAngleView},
             {"StartGamePlay", &StartGamePlay},
             {"ShowVideoAdIncentivized", static_cast<V>(&ShowVideoAdIncentivized)},
             {"MoreAppsButtonPress", &MoreAppsButtonPress},
             {"RateUsButtonPress", &RateUsButtonPress},
             {"FBButtonClick", &FBButtonClick},
             {"TwitterButtonClick", &TwitterButtonClick},
             {"PrivacyPolicyButtonClick", &PrivacyPolicyButtonClick},
             {"GPlusButtonClick", &GPlusButtonClick}}) {
        registry.addStatic(c, name, fn);
    }
    registry.addStatic(c, "GetbundleIdentifier", &GetbundleIdentifier);
    registry.addStatic(c, "GetbundleVersion", &GetbundleVersion);
    registry.addStatic(c, "GetproductName", &GetproductName);
}

} // namespace game
