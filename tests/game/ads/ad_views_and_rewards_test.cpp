/*
 * Tests the Audience Network views, the AdMob rewarded video, the coin total and the identifiers
 * asset behind them. The view tests make the sandbox fail in chosen ways and watch the requests to
 * see when a load is tried again, while the reward tests let a video run or cut it short and then
 * read the stored total. Components are taken from the mediator object, so startMediator() has to
 * run first wherever they are used. The identifier tests need no mediator and swap the resource
 * loader instead.
 */
#include "game/ads/ad_fixture.h"
#include "game/ads/ad_support.h"
#include "game/ads/google_mobile_ads_rewarded_video_ad.h"
#include "game/ads/interstitial_ad_scene.h"
#include "game/ads/rect_angle_ads.h"
#include "game/daily/total_earned_coins.h"

#include <climits>

namespace {

using game::AdInitializer;

class AudienceViews : public ads_test::AdFixture {
protected:
    // Valid only after startMediator(), since mediator is null until then.
    game::RectAngleAds& rect() { return *mediator->getComponent<game::RectAngleAds>(); }
    game::InterstitialAdScene& inter() { return *mediator->getComponent<game::InterstitialAdScene>(); }
    // Call it only while a box is on screen; the list is not checked for being empty.
    nlohmann::json firstBox() { return overlay().State()["boxes"][0]; }
    /// Unscaled times at which the network was asked for an ad of this kind.
    std::vector<double> requestTimes(const std::string& kind, double seconds) {
        std::vector<double> times;
        // The callback writes to a local list by reference, so it must be removed again before
        // this function returns.
        int id = eng::AdSandbox::addListener([&](const eng::AdActivity& a) {
            if (a.network == "AudienceNetwork" && a.kind == kind && a.what == "requested") {
                times.push_back(engine->time().unscaledTime());
            }
        });
        // The tests run 60 frames to the second, so 40 seconds become 2400 frames. Requests made
        // before this call are not part of the result.
        frames(static_cast<int>(seconds * 60));
        eng::AdSandbox::removeListener(id);
        return times;
    }
};

TEST_F(AudienceViews, InterstitialShownTwiceAfterOneLoadShowsOnceThenLoadsAgain) {
    startMediator();
    ASSERT_TRUE(inter().isLoaded);
    int loadsBefore = inter().interstitialAd()->loadCount();
    inter().ShowFBInterstitial();
    EXPECT_EQ(fullScreen(), "AudienceNetwork");
    EXPECT_FALSE(inter().isLoaded);
    // Kept only to compare addresses after the close. The ad it points to is disposed by then and
    // must not be used.
    eng::AnInterstitial* shown = inter().interstitialAd();
    overlay().Close();
    EXPECT_TRUE(inter().didClose);
    EXPECT_NE(inter().interstitialAd(), shown) << "a closed ad is disposed and a new one loads";
    // No frame has run since the close, so the replacement ad is still loading. The call finds
    // nothing to show and just writes the log line checked below.
    inter().ShowFBInterstitial();
    EXPECT_TRUE(logged("HAHAHA"));
    EXPECT_EQ(fullScreen(), "");
    (void)loadsBefore;
}

// Every network failing at random (a call throws, a load gets no fill, an error or no answer at all,
// or works) while the game asks for its ads over and over: each failure is caught by the ad code that
// made the call, none reaches the frame loop.
TEST_F(AudienceViews, NetworksFailingAtRandomAreCaughtByTheAdCode) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        // Set before startMediator(), which installs the networks with these settings, so each
        // seed gets a run of its own.
        settings.seed = seed;
        for (auto* n : {&settings.admob, &settings.audienceNetwork, &settings.videoAds}) {
            n->failureMode = eng::AdFailureMode::Random;
        }
        // Without this the mediator would keep the state set up under the previous seed and skip
        // its initialisation.
        game::AdInitializer::resetProcessState();
        startMediator();
        // Sixty rounds of five frames make 300 frames for each seed. The three frames before the
        // close are more than the two an answer takes, so the ads asked for in a round can come up
        // in it.
        for (int i = 0; i < 60; ++i) {
            rect().LoadFB_RectAngleAd();
            inter().ShowFBInterstitial();
            AdInitializer::ShowGamePausedAdd();
            AdInitializer::ShowBannerView();
            frames(3);
            overlay().Close();
            frames(2);
        }
        // Removes the mediator at once, so it does not go on asking for ads alongside the one made
        // for the next seed.
        engine->destroyImmediate(mediator);
    }
    // This line would mean that an exception got out of the ad code and was caught only by the
    // sandbox. The check after it makes sure that the run did contain failures.
    EXPECT_FALSE(logged("Ad sandbox: an ad event handler failed"));
    EXPECT_TRUE(logged("Loging Flurry")) << "the failures happened and were caught";
}

TEST_F(AudienceViews, ChangePositionCyclesAndComesBackToCustom) {
    startMediator();
    rect().LoadFB_RectAngleAd();
    frames(4);
    std::vector<nlohmann::json> anchors;
    for (int i = 0; i < 3; ++i) {
        rect().ChangePosition();
        anchors.push_back(firstBox()["anchor"]);
    }
    // From the custom place the view goes to top centre, then bottom centre, then back. The last
    // anchor is just the top-left corner, so the offset of (0, 100) is checked as well to tell it
    // is the custom place.
    EXPECT_EQ(anchors, (std::vector<nlohmann::json>{{0.5, 0.0}, {0.5, 1.0}, {0.0, 0.0}}));
    EXPECT_EQ(rect().currentAdViewPosition, eng::AnAdPosition::Custom);
    EXPECT_EQ(firstBox()["offset"], nlohmann::json::array({0.0, 100.0}));
}

TEST_F(AudienceViews, ATurnedScreenReplacesTheViewAtItsRememberedPosition) {
    // Taller than wide before the mediator starts, so the view begins in portrait and the later
    // 1280 x 720 counts as a turn.
    engine->app().setScreenSize(720, 1280);
    startMediator();
    rect().LoadFB_RectAngleAd();
    frames(4);
    EXPECT_EQ(rect().currentScreenOrientation, eng::ScreenOrientation::Portrait);
    // Goes straight to the view and past the component, which therefore still remembers the custom
    // position and must return to it after the turn.
    rect().adViewRectAngle()->show(eng::AnAdPosition::Bottom); // moved without being remembered
    engine->app().setScreenSize(1280, 720);
    frames(1);
    EXPECT_EQ(firstBox()["anchor"], nlohmann::json::array({0.0, 0.0}));
    EXPECT_EQ(firstBox()["offset"], nlohmann::json::array({0.0, 100.0}));
    EXPECT_EQ(rect().currentScreenOrientation, eng::ScreenOrientation::LandscapeLeft);
}

TEST_F(AudienceViews, HideWithoutAViewDoesNothingAndASecondHideDisposesAgain) {
    startMediator();
    rect().HideFB_RectAngleAd();
    EXPECT_EQ(rect().adViewRectAngle(), nullptr);
    rect().LoadFB_RectAngleAd();
    frames(4);
    rect().HideFB_RectAngleAd();
    rect().HideFB_RectAngleAd();
    // The component keeps its pointer after disposing the view, which is why a second hide reaches
    // the same view and the count becomes 2.
    EXPECT_EQ(rect().adViewRectAngle()->disposeCount(), 2);
    EXPECT_EQ(overlay().boxCount(), 0u);
}

TEST(RetryBackoff, DoublesFromOneSecondUpToAMinute) {
    game::RetryBackoff b;
    std::vector<double> delays;
    for (int i = 0; i < 9; ++i) {
        delays.push_back(b.next());
    }
    // Doubling 32 would give 64, so the limit of 60 takes over from the seventh call on.
    EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    // After a reset the sequence begins again at one second, as it should once a load has worked.
    b.reset();
    EXPECT_EQ(b.next(), 1.0);
}

TEST_F(AudienceViews, FailedLoadsRetryAfterAGrowingPauseNotAtOnce) {
    settings.audienceNetwork.failureMode = eng::AdFailureMode::NoFill;
    startMediator();
    for (const char* kind : {"rectangle", "banner"}) {
        if (std::string(kind) == "rectangle") {
            rect().LoadFB_RectAngleAd();
        } else {
            mediator->getComponent<game::AdViewScene>()->LoadBanner();
        }
        double start = engine->time().unscaledTime();
        // The pauses add up to 1 + 2 + 4 + 8 + 16 = 31 seconds and the answers add only a few
        // frames. The next retry would need 32 seconds more, so a window of 40 holds exactly five.
        // The first load came before the listener and is not counted.
        std::vector<double> times = requestTimes(kind, 40.0);
        ASSERT_EQ(times.size(), 5u) << kind << ": retries after 1, 2, 4, 8 and 16 s";
        double previous = start;
        double expected[] = {1, 2, 4, 8, 16};
        for (size_t i = 0; i < times.size(); ++i) {
            // Each answer takes two frames, then the pause starts.
            EXPECT_NEAR(times[i] - previous, expected[i] + 2.0 / 60, 2.0 / 60) << kind << " retry " << i;
            previous = times[i];
        }
        // Stops the retries of this round, so they do not run on into the next one.
        rect().HideFB_RectAngleAd();
        mediator->getComponent<game::AdViewScene>()->HideFBBannerView();
    }
    // The interstitial retries the same object, on the same schedule.
    EXPECT_GE(inter().nextRetrySeconds(), 32.0);
}

TEST_F(AudienceViews, HidingStopsAWaitingRetry) {
    settings.audienceNetwork.failureMode = eng::AdFailureMode::NoFill;
    startMediator();
    rect().LoadFB_RectAngleAd();
    // The refusal arrives after two frames and starts a pause of one second, so after four frames
    // the retry is still waiting.
    frames(4);
    EXPECT_TRUE(rect().retryWaiting());
    rect().HideFB_RectAngleAd();
    // Five seconds are well beyond the one-second pause, so a retry that survived the hide would
    // show up here.
    EXPECT_TRUE(requestTimes("rectangle", 5.0).empty());
}

// ---------------------------------------------------------------------------------------------

class RewardedVideo : public ads_test::AdFixture {
protected:
    game::GoogleMobileAdsRewardedVideoAd& rewarded() {
        return *mediator->getComponent<game::GoogleMobileAdsRewardedVideoAd>();
    }
    int admobRequests() {
        // Counts exact entries in heard since the test began, so the tests compare it with an
        // earlier reading.
        return static_cast<int>(std::count(heard.begin(), heard.end(), "AdMob rewardedVideo requested"));
    }
};

TEST_F(RewardedVideo, AFinishedAdMobVideoPaysAThousandWhateverTheNetworkSays) {
    startMediator();
    eng::AdMobRewardedVideo& video = sandbox->admob().rewardedVideo();
    // Deliberately different from 1000, so the check on the total shows that the network's amount
    // appears in the log but is not what gets paid.
    video.rewardAmount = 7;
    ASSERT_TRUE(video.isLoaded());
    EXPECT_EQ(rewarded().adUnitIdRewardedVideo, "ca-app-pub-7306583429170412/9184725630");
    int requests = admobRequests();
    rewarded().RewardedVideoCalling();
    EXPECT_EQ(overlay().fullScreenNetwork(), "AdMob");
    frames(70);
    overlay().Close();
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 1000);
    EXPECT_FALSE(prefs.hasKey("COINS_IN_HAND")) << "the spendable balance is untouched";
    EXPECT_TRUE(logged("HandleRewardBasedVideoRewarded event received for 7 coins"));
    EXPECT_TRUE(logged("HandleRewardBasedVideoClosed event received"));
    EXPECT_EQ(admobRequests(), requests + 1) << "one new request after the reward, none after the close";
}

TEST_F(RewardedVideo, ClosingEarlyPaysNothing) {
    startMediator();
    rewarded().RewardedVideoCalling();
    // Twenty frames are a third of the one-second video.
    frames(20);
    overlay().Close();
    // The key must not exist at all, which is stricter than a total of 0.
    EXPECT_FALSE(prefs.hasKey("TotalEarnedCoins"));
}

TEST_F(RewardedVideo, NothingLoadedHandsTheRequestToTheVideoNetworkAndAsksAdMobAgain) {
    // Only AdMob is out of ads; the video network has filled by the time the mediator is running
    // and can take over at once.
    settings.admob.failureMode = eng::AdFailureMode::NoFill;
    startMediator();
    EXPECT_TRUE(logged("HandleRewardBasedVideoFailedToLoad event received with message: No fill"));
    int requests = admobRequests();
    rewarded().RewardedVideoCalling();
    EXPECT_EQ(overlay().fullScreenNetwork(), "VideoAds");
    EXPECT_TRUE(logged("Reward based video ad is not ready yet"));
    EXPECT_EQ(admobRequests(), requests + 1) << "the second request finds the first still loading";
    frames(70);
    overlay().Close();
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 1000);
}

TEST_F(RewardedVideo, AComponentStartedAgainPaysOncePerReward) {
    startMediator();
    engine->destroy(mediator);
    // destroy() takes effect with the next frame, so the old component is gone before its
    // successor is made.
    frames(1);
    mediator = scenes->instantiate("ad_mediator");
    frames(4);
    // AdMob's rewarded video belongs to the sandbox and outlives the mediator. A handler left
    // behind by the first component would make one video pay 2000.
    EXPECT_EQ(sandbox->admob().rewardedVideo().onAdRewarded.size(), 1u);
    rewarded().RewardedVideoCalling();
    frames(70);
    overlay().Close();
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 1000);
}

// ---------------------------------------------------------------------------------------------

class EarnedCoins : public ads_test::AdFixture {};

TEST_F(EarnedCoins, RewardsAddUpApartFromTheBalanceAndAreNotSaved) {
    game::TotalEarnedCoins::CoinsRewardedAfterAd(1000);
    game::TotalEarnedCoins::CoinsRewardedAfterAd(1000);
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), 2000);
    EXPECT_FALSE(prefs.hasKey("COINS_IN_HAND"));
    // Only the value in memory changes; writing it to storage is left to other code.
    EXPECT_EQ(prefs.saveCount(), 0);
    game::TotalEarnedCoins::CoinsRewardedAfterGameComplete(-2500);
    game::TotalEarnedCoins::CoinsRewardedAfterFreePlay(0);
    // 2000 - 2500 + 0 = -500: a loss may take the total below zero, and a reward of 0 changes
    // nothing.
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), -500) << "nothing bounds the total";
    auto* counter = engine->createObject("Counter")->addComponent<game::TotalEarnedCoins>();
    frames(1);
    EXPECT_EQ(counter->Score, -500);
}

TEST_F(EarnedCoins, TheTotalStopsAtTheEndsOfItsRange) {
    // Ten below the largest int, so adding 1000 would overflow, which is undefined for signed
    // numbers. The sum has to stop at the limit, and the same holds at the lower end, where
    // INT_MIN + 3 - 5 would fall below the range.
    prefs.setInt("TotalEarnedCoins", INT_MAX - 10);
    game::TotalEarnedCoins::CoinsRewardedAfterAd(1000);
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), INT_MAX);
    prefs.setInt("TotalEarnedCoins", INT_MIN + 3);
    game::TotalEarnedCoins::CoinsRewardedAfterGameComplete(-5);
    EXPECT_EQ(prefs.getInt("TotalEarnedCoins"), INT_MIN);
}

// ---------------------------------------------------------------------------------------------

class Identifiers : public ads_test::AdFixture {};

TEST_F(Identifiers, TheEditionsAssetIsLoadedOnceByTheFirstGetter) {
    // The load count is shared by the whole process, so only the difference from here on means
    // anything.
    int before = game::ZorvSettings::resourceLoads();
    EXPECT_EQ(game::ZorvSettings::getAD_UNIT_ID_ANDROID(), "ca-app-pub-7306583429170412/1593827460");
    EXPECT_EQ(game::ZorvSettings::getVIDEO_ADS_ANDROID().size(), 7u);
    EXPECT_EQ(game::ZorvSettings::getVIDEO_PROJECT_ID_ANDROID().size(), 36u);
    // Checks the length only: an identifier of the form seen above has 11 + 16 + 1 + 10 = 38
    // characters.
    EXPECT_EQ(game::ZorvSettings::getADMOB_PROJECT_ID_ANDROID().size(), 38u);
    EXPECT_EQ(game::ZorvSettings::getAPPLICATION_UPLOAD_BRAND_ANDROID(), game::Brand::Zorv);
    EXPECT_EQ(game::ZorvSettings::resourceLoads(), before + 1);
    game::ZorvSettings::DestroyInstance();
    // Any getter will do: the first one called after the asset is destroyed triggers the new load.
    game::ZorvSettings::getNAME();
    EXPECT_EQ(game::ZorvSettings::resourceLoads(), before + 2) << "a destroyed asset is loaded again";
}

TEST_F(Identifiers, MissingWronglyTypedOrDamagedAssetsFallBackToKeyNames) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> asset;
        bool errorLogged;
    };
    // An asset without the right type counts as not found and is passed over in silence. One that
    // has the right type but unusable fields is damaged and gets logged. The oversized brand
    // 4294967297 is 2^32 + 1 and would turn into a harmless-looking 1 if it were cut to 32 bits.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"another type", nlohmann::json{{"type", "SoundSettings"}, {"fields", {{"NAME", "x"}}}}, false},
        {"damaged", nlohmann::json{{"type", "ZorvSettings"}, {"fields", {{"AD_UNIT_ID_ANDROID", 5}}}}, true},
        {"a type that is no text", nlohmann::json{{"type", 5}, {"fields", {{"NAME", "x"}}}}, false},
        {"a type of null", nlohmann::json{{"type", nullptr}}, false},
        {"no object", nlohmann::json::array({"ZorvSettings"}), false},
        {"fields that are no object", nlohmann::json{{"type", "ZorvSettings"}, {"fields", "NAME"}}, true},
        {"a brand beyond 32 bits",
         nlohmann::json{{"type", "ZorvSettings"},
                        {"fields", {{"APPLICATION_UPLOAD_BRAND_IOS", 4294967297LL}}}},
         true},
        {"a fractional brand",
         nlohmann::json{{"type", "ZorvSettings"}, {"fields", {{"APPLICATION_UPLOAD_BRAND_IOS", 1e300}}}},
         true},
    };
    for (const Case& c : cases) {
        logs.clear();
        // Drops the settings kept from the previous case; otherwise the getters would answer from
        // them and never call the new loader.
        game::ZorvSettings::DestroyInstance();
        // The loader refers to the current case. It is replaced in each round and cleared by the
        // fixture's TearDown, so it is not called after the cases are gone.
        game::ZorvSettings::setResourceLoader([&](const std::string& name) {
            EXPECT_EQ(name, "Zorv Ids");
            return c.asset;
        });
        EXPECT_EQ(game::ZorvSettings::getAD_UNIT_ID_ANDROID(), "AD_UNIT_ID_ANDROID") << c.name;
        EXPECT_EQ(game::ZorvSettings::getRATE_US_WP8_URL(), "RATE_US_WP8_URL") << c.name;
        // A brand has no key name to fall back to, so it takes the Zorv edition as its default.
        EXPECT_EQ(game::ZorvSettings::getAPPLICATION_UPLOAD_BRAND_IOS(), game::Brand::Zorv) << c.name;
        EXPECT_EQ(logged("Resource 'Zorv Ids' is damaged"), c.errorLogged) << c.name;
    }
}

TEST_F(Identifiers, ASetterOnAnyObjectChangesTheSingleton) {
    game::ZorvSettings other;
    // The setter writes to the shared instance even though it is called on a separate object,
    // whose own field keeps its default, the key name.
    other.SetANDROID_PACKAGE("com.example.other");
    EXPECT_EQ(other.ANDROID_PACKAGE, "ANDROID_PACKAGE") << "the object itself is untouched";
    EXPECT_EQ(game::ZorvSettings::getANDROID_PACKAGE(), "com.example.other");
    EXPECT_EQ(AdInitializer::GetbundleIdentifier(), "com.example.other");
}

} // namespace
