/*
 * Drives the mediator's static entry points against sandbox ad networks and compares what reaches
 * the overlay with the counters in preferences and the log. A show call picks its network from a
 * counter and moves that counter at once, while the ad itself may need some frames to load, so
 * counters are read straight away and the overlay after frames have run. Failure modes and
 * identifiers have to be set before startMediator(), because that installs the networks and starts
 * the mediator.
 */
#include "game/ads/ad_fixture.h"
#include "game/ads/rect_angle_ads.h"

namespace {

using game::AdInitializer;

// Spelled exactly as the overlay reports its networks, since the tests compare these strings
// directly.
const std::string A = "AdMob";
const std::string V = "VideoAds";
const std::string N = "AudienceNetwork";

class AdMediator : public ads_test::AdFixture {
protected:
    /// "network kind" of every box ad on screen.
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        // The state is kept in a named variable because the loop walks a part of it; looping over
        // a part of a temporary would leave the loop with a dangling reference.
        nlohmann::json state = overlay().State();
        for (const auto& b : state["boxes"]) {
            out.push_back(b["network"].get<std::string>() + " " + b["kind"].get<std::string>());
        }
        return out;
    }
    // Check boxes() before calling this, as the tests here do: the index is not tested against the
    // number of boxes.
    nlohmann::json box(size_t i) { return overlay().State()["boxes"][i]; }
};

TEST_F(AdMediator, FullScreenCyclesTakeTurnsBetweenTheNetworksInTheirOwnOrder) {
    startMediator();
    // One row per entry point: the preference key it counts in and the network expected on screen
    // after each of five calls.
    struct Cycle {
        const char* name;
        void (*op)();
        const char* key;
        std::vector<std::string> networks;
    };
    const Cycle cycles[] = {
        {"complete", AdInitializer::ShowGameCompleteScreenAdd, "AdsGameCompleteEvenOdd", {V, N, A, N, V}},
        {"fail", AdInitializer::ShowGameFaillScreenAdd, "AdsGameFailEvenOdd", {A, N, V, N, A}},
        // The fifth call reads 0 again, so it repeats the first.
        {"pause", AdInitializer::ShowGamePausedAdd, "AdsGamePauseEvenOdd", {N, A, V, N, N}},
        {"start", AdInitializer::ShowGamePlayStartAdd, "AdsGameStartEvenOdd", {A, N, V, N, A}},
        {"back to menu", AdInitializer::ShowBackToMainMenuScreenAdd, "AdsGameStartEvenOdd", {A, N, V, N, A}},
    };
    for (const Cycle& c : cycles) {
        // Without this the last row would start in the wrong place: it shares its key with the row
        // before, which leaves the counter at 1 after five calls.
        prefs.deleteKey(c.key);
        std::vector<std::string> shown;
        std::vector<int> counters;
        for (int step = 0; step < 5; ++step) {
            c.op();
            // Read before any frame runs, which shows that the counter moves during the call and
            // does not wait for an ad. The default of -100 makes a key that was never written
            // stand out from a real counter value.
            counters.push_back(prefs.getInt(c.key, -100));
            // An ad loaded on demand is answered after two frames, so four leave room for it to
            // appear.
            frames(4);
            shown.push_back(fullScreen());

            // Only one full-screen ad can be up at a time, so this one has to go before the next
            // step can show its own.
            closeAndRefill();
        }
        EXPECT_EQ(shown, c.networks) << c.name;
        // The counter runs through four values and wraps: 0 becomes 1, then 2, 3, 0 and 1 again.
        EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 0, 1})) << c.name;
    }
    EXPECT_EQ(prefs.saveCount(), 0) << "the counters are never saved by the mediator";
}

TEST_F(AdMediator, ForwardersAndBackToMenuShareTheStartCounter) {
    startMediator();
    auto* m = mediator->getComponent<AdInitializer>();
    // The member forwarder, the static call and the second forwarder each add one to the same key,
    // so a missing counter read as 0 ends at 3.
    m->ShowGamePlayStartAddNonStatic();
    closeAndRefill();
    AdInitializer::ShowBackToMainMenuScreenAdd();
    closeAndRefill();
    m->ShowBackToMainMenuScreenAddNonStatic();
    EXPECT_EQ(prefs.getInt("AdsGameStartEvenOdd"), 3);
}

TEST_F(AdMediator, CountersOutsideTheirRangeNeverChangeAndShowNothing) {
    startMediator();
    struct Op {
        void (*op)();
        const char* key;
    };
    const Op ops[] = {{AdInitializer::ShowGameCompleteScreenAdd, "AdsGameCompleteEvenOdd"},
                      {AdInitializer::ShowGameFaillScreenAdd, "AdsGameFailEvenOdd"},
                      {AdInitializer::ShowGamePausedAdd, "AdsGamePauseEvenOdd"},
                      {AdInitializer::ShowGamePlayStartAdd, "AdsGameStartEvenOdd"},
                      {AdInitializer::ShowBannerView, "SmartBannerView"},
                      {AdInitializer::ShowRectAngleAdd, "RectAngleAdsEvenOdd"}};
    for (const Op& o : ops) {
        // Banner and rectangle counters have the two valid values 0 and 1, the full-screen ones
        // have 0 to 3. The first value above the range is therefore 2 or 4.
        bool binary = std::string(o.key) == "SmartBannerView" || std::string(o.key) == "RectAngleAdsEvenOdd";
        for (int value : {7, -1, binary ? 2 : 4}) {
            prefs.setInt(o.key, value);
            heard.clear();
            // Called twice so that a value which only recovers on the second call would be noticed
            // too.
            o.op();
            o.op();
            frames(4);
            EXPECT_EQ(prefs.getInt(o.key), value) << o.key;
            EXPECT_EQ(fullScreen(), "") << o.key << " = " << value;
            EXPECT_TRUE(boxes().empty()) << o.key << " = " << value;
            // The message, and with it heard.front(), is evaluated only when the check fails, and
            // then the list has at least one entry.
            EXPECT_TRUE(heard.empty()) << o.key << " = " << value << ": " << heard.front();
        }
    }
}

TEST_F(AdMediator, ChainsFallBackWhenNetworksFail) {
    struct Case {
        const char* name;
        eng::AdFailureMode admob;
        eng::AdFailureMode video;
        eng::AdFailureMode audience;
        std::string shown;
    };
    // The rows walk down one chain: AdMob first, then VideoAds, then AudienceNetwork. With AdMob
    // unfilled the video is shown, with both out the Audience Network ad is, and with all three
    // failing or silent the screen stays empty.
    const Case cases[] = {
        {"AdMob has no fill", eng::AdFailureMode::NoFill, eng::AdFailureMode::None, eng::AdFailureMode::None,
         V},
        {"AdMob errs, no video", eng::AdFailureMode::Error, eng::AdFailureMode::NoFill,
         eng::AdFailureMode::None, N},
        {"nothing fills", eng::AdFailureMode::NoFill, eng::AdFailureMode::NoFill, eng::AdFailureMode::NoFill,
         ""},
        {"nothing answers", eng::AdFailureMode::Silent, eng::AdFailureMode::Silent,
         eng::AdFailureMode::Silent, ""},
    };
    for (const Case& c : cases) {
        // Each case needs fresh networks and process state. The calls still pair up: this TearDown
        // answers the SetUp run by the test framework, and the last SetUp in the loop is answered
        // by the framework's own TearDown.
        TearDown();
        SetUp();
        prefs.deleteKey("AdsGameFailEvenOdd");
        // All three modes are written in each case, as settings keeps the values of the case
        // before, and they must be in place before startMediator() installs the networks.
        settings.admob.failureMode = c.admob;
        settings.videoAds.failureMode = c.video;
        settings.audienceNetwork.failureMode = c.audience;
        startMediator();
        AdInitializer::ShowGameFaillScreenAdd(); // first step of the fail cycle: chain A
        // Longer than the usual four frames, because AdMob's refusal takes two frames to arrive
        // before the chain can move on.
        frames(6);
        EXPECT_EQ(fullScreen(), c.shown) << c.name;
        // The counter advances even when the chain ends with nothing on screen.
        EXPECT_EQ(prefs.getInt("AdsGameFailEvenOdd"), 1) << c.name;
    }
}

TEST_F(AdMediator, WithoutTheIdentifiersAssetEveryChainEndsAtAudienceNetwork) {
    // Has to come before the mediator starts, since the identifiers are loaded once and then kept.
    // With no asset each getter returns its own key name, which is what the next check sees.
    game::ZorvSettings::setResourceLoader([](const std::string&) { return std::nullopt; });
    startMediator();
    EXPECT_EQ(mediator->getComponent<AdInitializer>()->Admob_PROJECT_ID, "ADMOB_PROJECT_ID_ANDROID");
    std::vector<std::string> shown;
    for (int step = 0; step < 4; ++step) {
        AdInitializer::ShowGamePlayStartAdd();
        frames(4);
        shown.push_back(fullScreen());
        closeAndRefill();
    }
    // The cycle would normally give A, N, V, N. Here the steps that begin with AdMob or video fall
    // through to Audience Network as well.
    EXPECT_EQ(shown, (std::vector<std::string>{N, N, N, N}));
    EXPECT_TRUE(AdInitializer::state().initialized) << "a refused identifier is no initialisation error";
}

TEST_F(AdMediator, BannerCycleAlternatesNetworksAndHidesWhatItShowed) {
    startMediator();
    AdInitializer::ShowBannerView();
    EXPECT_EQ(prefs.getInt("SmartBannerView"), 1);
    // The Audience Network banner is loaded on demand and needs these frames. The AdMob banner
    // further down was loaded at the mediator's start and is checked without any.
    frames(4);
    ASSERT_EQ(boxes(), (std::vector<std::string>{"AudienceNetwork banner"}));
    EXPECT_EQ(box(0)["anchor"], nlohmann::json::array({0.5, 0.0})) << "at the top";
    EXPECT_EQ(box(0)["size"], nlohmann::json::array({250.0, 50.0}));
    AdInitializer::HideBannerView();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(prefs.getInt("SmartBannerView"), 1) << "hiding only reads the counter";

    AdInitializer::ShowBannerView();
    EXPECT_EQ(prefs.getInt("SmartBannerView"), 0);
    ASSERT_EQ(boxes(), (std::vector<std::string>{"AdMob banner"}));
    EXPECT_EQ(box(0)["anchor"], nlohmann::json::array({0.0, 0.0})) << "top-left corner";
    // Starting play is a second way to take the banner down, next to HideBannerView().
    AdInitializer::StartGamePlay();
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AdMediator, PauseBannerStaysWhenTheResumeHideRemovesTheAudienceBanner) {
    startMediator();
    AdInitializer::ShowBannerView(); // AN banner; counter now 1
    frames(4);
    AdInitializer::ShowBannerViewTopRightCorner();
    EXPECT_EQ(boxes().size(), 2u);
    // The counter at 1 makes the hide pick the Audience Network banner, so the AdMob one in the
    // corner is left alone.
    AdInitializer::HideBannerView();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"AdMob banner"}));
}

TEST_F(AdMediator, RectangleCycleAlternatesNetworks) {
    startMediator();
    AdInitializer::ShowRectAngleAdd();
    EXPECT_EQ(prefs.getInt("RectAngleAdsEvenOdd"), 1);
    frames(4);
    ASSERT_EQ(boxes(), (std::vector<std::string>{"AudienceNetwork rectangle"}));
    EXPECT_EQ(box(0)["anchor"], nlohmann::json::array({0.0, 0.0}));
    EXPECT_EQ(box(0)["offset"], nlohmann::json::array({0.0, 100.0})) << "x 0, y 100";
    EXPECT_EQ(box(0)["size"], nlohmann::json::array({300.0, 320.0}));
    // Hiding also goes by the counter: at 1 it removes the Audience Network rectangle, and at 0,
    // further down, the AdMob one.
    AdInitializer::HideRectAngleAdd();
    EXPECT_TRUE(boxes().empty());

    AdInitializer::ShowRectAngleAdd();
    EXPECT_EQ(prefs.getInt("RectAngleAdsEvenOdd"), 0);
    ASSERT_EQ(boxes(), (std::vector<std::string>{"AdMob rectangle"}));
    EXPECT_EQ(box(0)["anchor"], nlohmann::json::array({0.0, 1.0})) << "bottom-left corner";
    AdInitializer::HideRectAngleAdd();
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AdMediator, OffAndroidBannersStayHiddenWhileTheRectangleCounterStillMoves) {
    startMediator(false);
    AdInitializer::ShowBannerView();
    AdInitializer::ShowBannerViewTopRightCorner();
    // Off Android the banner calls do not even create the key, whereas the rectangle counter still
    // goes from 0 to 1 and back to 0.
    EXPECT_FALSE(prefs.hasKey("SmartBannerView"));
    AdInitializer::ShowRectAngleAdd();
    frames(4);
    // Clears whatever the first call put up, so the final check is about the second call, the
    // AdMob branch, alone.
    AdInitializer::HideRectAngleAdd();
    AdInitializer::ShowRectAngleAdd();
    EXPECT_EQ(prefs.getInt("RectAngleAdsEvenOdd"), 0);
    EXPECT_TRUE(boxes().empty()) << "the AdMob branch shows nothing off Android";
}

TEST_F(AdMediator, InitialisesOncePerProcessAndRepointsItsStaticsAtEachStart) {
    startMediator();
    EXPECT_TRUE(AdInitializer::state().initialized);
    EXPECT_TRUE(engine->app().keepScreenAwake());
    EXPECT_TRUE(logged("Initializing Ads"));
    auto banner = AdInitializer::state().bannerView_TopLeft;
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isLoaded());
    EXPECT_FALSE(banner->isShown()) << "shown and hidden at once";
    // A second mediator in the same process takes over the static instance handle but keeps using
    // the banner views the first one made.
    eng::GameObject* second = scenes->instantiate("ad_mediator");
    frames(4);
    EXPECT_EQ(AdInitializer::state().intance.get(), second->getComponent<AdInitializer>());
    EXPECT_EQ(AdInitializer::state().bannerView_TopLeft, banner) << "the banner views are made once";
}

TEST_F(AdMediator, ItsHandlesAndAdObjectsBelongToTheEngineThatMadeThem) {
    startMediator();
    auto banner = AdInitializer::state().bannerView_TopLeft;
    ASSERT_TRUE(banner);
    {
        // Another engine runs a frame (tests run many in one process): it sees nothing of this one's
        // mediator, and its own mediator would start from scratch on its own networks.
        eng::Engine later(game_test::gameRegistry(), 3);
        // After this frame state() answers for the later engine, so the handles of the first one
        // must look empty.
        later.runFrame(kFrame);
        EXPECT_FALSE(AdInitializer::state().intance);
        EXPECT_FALSE(AdInitializer::state().bannerView_TopLeft);
        EXPECT_FALSE(AdInitializer::state().initialized);
        // With no mediator in this engine both calls must do nothing, and above all must not reach
        // the banner held by the other engine.
        AdInitializer::ShowAdmobIntestetial();
        AdInitializer::HideBannerView();
        EXPECT_FALSE(banner->isShown());
    }
    // A frame of the first engine brings its own state back, with the same mediator and the same
    // banner object.
    frames(1);
    EXPECT_EQ(AdInitializer::state().intance.get(), mediator->getComponent<AdInitializer>());
    EXPECT_EQ(AdInitializer::state().bannerView_TopLeft, banner);
}

TEST_F(AdMediator, ABrokenAdLibraryIsLoggedWithItsPrefixesAndNeverEscapes) {
    // Audience Network keeps working here; AdMob and the video network throw from their calls.
    settings.admob.failureMode = eng::AdFailureMode::Throw;
    settings.videoAds.failureMode = eng::AdFailureMode::Throw;
    startMediator();
    EXPECT_TRUE(logged("Error Initializing Ads AdMob initialize"));
    EXPECT_FALSE(AdInitializer::state().initialized) << "a failed first step leaves the guard open";
    AdInitializer::HideBannerView();
    EXPECT_TRUE(logged("Exception Hiding Banner"));
    AdInitializer::ShowVideoAds();
    EXPECT_TRUE(logged("Loging Flurry Video ads isReady"));
    AdInitializer::ShowGameFaillScreenAdd();
    frames(4);
    // The counter still moves although the networks at the head of the chain throw.
    EXPECT_EQ(prefs.getInt("AdsGameFailEvenOdd"), 1);
}

TEST_F(AdMediator, EachAdMobInterstitialHandlesItsOwnEvents) {
    startMediator();
    AdInitializer::ShowAdmobIntestetial();
    // The test holds its own handle, so it can still ask the interstitial whether it was destroyed
    // after the mediator has moved on to the next one.
    auto first = AdInitializer::state().interstitial;
    AdInitializer::ShowAdmobIntestetial();
    auto second = AdInitializer::state().interstitial;
    ASSERT_NE(first, second);
    frames(4);
    EXPECT_EQ(fullScreen(), A);
    EXPECT_TRUE(second->isLoaded()) << "the newer one waits: only one full-screen ad at a time";
    // Closed without running frames, so the checks below see the effect of the close alone, before
    // the waiting interstitial could appear.
    overlay().Close();
    EXPECT_TRUE(first->isDestroyed()) << "the close destroys the interstitial that was shown";
    EXPECT_FALSE(second->isDestroyed());
}

TEST_F(AdMediator, VideoRewardPaysOnlyAFinishedVideo) {
    startMediator();
    AdInitializer::ShowVideoAdIncentivized();
    EXPECT_EQ(overlay().fullScreenKind(), "rewardedVideo");
    overlay().Skip();
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 0);
    EXPECT_TRUE(logged("The ad was skipped before reaching the end."));
    // Gives the video network time to fill its placement again after the skipped ad.
    frames(4);
    AdInitializer::ShowVideoAdIncentivized();
    // The sandbox video lasts one second, about 60 frames, so 70 carry it past its end.
    frames(70);
    overlay().Close();
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 1000);
    EXPECT_TRUE(logged("The ad was successfully shown."));

    std::vector<bool> played;
    frames(4);
    AdInitializer::ShowVideoAdIncentivized([&](bool ok) { played.push_back(ok); });
    overlay().Skip();
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(played, std::vector<bool>{false});
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 1000) << "the callback overload pays nothing itself";
}

TEST_F(AdMediator, VideoRewardWithNothingReadyDoesNothing) {
    settings.videoAds.failureMode = eng::AdFailureMode::NoFill;
    startMediator();
    AdInitializer::ShowVideoAdIncentivized();
    std::vector<bool> played;
    AdInitializer::ShowVideoAdIncentivized([&](bool ok) { played.push_back(ok); });
    EXPECT_EQ(fullScreen(), "");
    // The overload with a callback reports false at once when there is no video, so a caller
    // waiting on it is not left hanging.
    EXPECT_EQ(played, std::vector<bool>{false});
    EXPECT_FALSE(prefs.hasKey("TotalEarnedCoins"));
}

TEST_F(AdMediator, LinksOpenTheEditionsPages) {
    sandbox = &reinstallAds(settings);
    game::ZorvSettings settingsObject;
    struct Case {
        game::Brand brand;
        const char* url;
    };
    for (const Case& c :
         {Case{game::Brand::Zorv, "https://play.google.com/store/apps/developer?id=Zorv+Games"},
          Case{game::Brand::Zorv3, "https://play.google.com/store/apps/developer?id=Zorv+Studio"}}) {
        // The setter writes to the shared settings, not to settingsObject. It runs before the new
        // mediator is made, so that mediator starts under the edition being tested.
        settingsObject.SetAPPLICATION_UPLOAD_BRAND_ANDROID(c.brand);
        mediator = scenes->instantiate("ad_mediator");
        frames(1);
        AdInitializer::MoreAppsButtonPress();
        // Must stop the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(engine->app().openedUrls().empty());
        EXPECT_EQ(engine->app().openedUrls().back(), c.url);
    }
    AdInitializer::RateUsButtonPress();
    EXPECT_EQ(engine->app().openedUrls().back(),
              "https://play.google.com/store/apps/details?id=com.zorvgames.citybus.driving");
    EXPECT_EQ(AdInitializer::GetbundleIdentifier(), "com.zorvgames.citybus.driving");
    // The count is compared because this button must open nothing; the last address alone could
    // not show that.
    size_t opened = engine->app().openedUrls().size();
    AdInitializer::GPlusButtonClick();
    EXPECT_EQ(engine->app().openedUrls().size(), opened);
}

TEST_F(AdMediator, OperationsBeforeAnyMediatorShowNothing) {
    sandbox = &reinstallAds(settings);
    AdInitializer::ShowGamePausedAdd();
    AdInitializer::ShowGameFaillScreenAdd();
    AdInitializer::ShowRectAngleAdd();
    frames(4);
    EXPECT_EQ(fullScreen(), "");
    // The pause counter still goes from 0 to 1: choosing a step does not depend on a mediator,
    // only showing the ad does.
    EXPECT_EQ(prefs.getInt("AdsGamePauseEvenOdd"), 1);
}

} // namespace
