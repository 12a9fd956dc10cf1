/*
 * Opens the shipped ad test scenes and presses their buttons by object path, then checks which
 * networks reacted, which scenes were loaded and what the coin label shows. The scenes bring their
 * own mediator, so open() installs the sandbox networks before loading a scene and then runs
 * frames for the first ads to arrive. Network reactions are read from the fixture's heard list and
 * scene changes from its loaded list, which is cleared just before the step under test.
 */
#include "engine/input/input_system.h"
#include "engine/platform/preferences.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/ads/ad_calling_test.h"
#include "game/ads/ad_fixture.h"
#include "game/ads/ads_test_scene_handler.h"
#include "game/menus/main_menu_buttons.h"
#include "game/state/loading_indicator.h"
#include "game/state/pref_keys.h"

#include <algorithm>

namespace {

using game::AdCallingTest;

/// The ad test scenes as the game ships them, on the frames-delivery sandbox, with a back key.
class AdTestScreens : public ads_test::AdFixture {
protected:
    void SetUp() override {
        AdFixture::SetUp();
        // The engine is set up by the base SetUp, so the input system can only be added after it.
        engine->addSystem(&input);
    }
    void TearDown() override {
        // The input system is a member of this fixture and has to leave the engine before the base
        // class takes the engine down.
        engine->removeSystem(&input);
        AdFixture::TearDown();
    }
    void open(const std::string& scene) {
        engine->app().setPlatformFlags(true, false);
        // Done before the scene loads, because the scene's mediator asks for its first ads as soon
        // as it starts.
        sandbox = &reinstallAds(settings);
        // A failed assertion here leaves only open(), not the test that called it, which is why
        // tests that need the panel may check it again.
        ASSERT_TRUE(scenes->loadSceneNow(scene));
        frames(4); // the mediator's start, the first fills
        // Stays null in a scene that has no such component.
        panel = engine->findObjectOfType<AdCallingTest>();
    }
    void press(const std::string& path) {
        eng::GameObject* o = engine->findByPath(path);
        ASSERT_NE(o, nullptr) << path;
        EXPECT_EQ(o->getComponent<eng::Button>()->fire(), "") << path;
    }
    /// Closes full-screen ads until none is up or coming.
    void clearScreen() {
        // Several networks may have ads on the way after one press. Each round gives the two-frame
        // answers time to appear and closes what is up, so the next ad can come forward.
        for (int i = 0; i < 4; ++i) {
            frames(4);
            overlay().Close();
        }
        frames(4);
    }
    /// The networks that reacted to `action`, in the order they first did.
    std::vector<std::string> networksAsked(const std::function<void()>& action) {
        // Entries from before the action are skipped. No frames run here, so only reactions during
        // the call itself are counted.
        const size_t before = heard.size();
        action();
        std::vector<std::string> networks;
        for (size_t i = before; i < heard.size(); ++i) {
            // An entry reads "AdMob rewardedVideo requested", so the text up to the first space is
            // the network.
            std::string network = heard[i].substr(0, heard[i].find(' '));
            if (std::find(networks.begin(), networks.end(), network) == networks.end()) {
                networks.push_back(network);
            }
        }
        return networks;
    }

    eng::InputSystem input;
    AdCallingTest* panel = nullptr;
};

TEST_F(AdTestScreens, TheMainMenusTestEntryOpensTheTestSceneThroughTheLoadingRelay) {
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
    frames(1);
    auto* entry = engine->findObjectOfType<game::MainMenuHandler>();
    ASSERT_NE(entry, nullptr);
    // Drops the main menu's own load, leaving the relay scene and the test scene in the list.
    loaded.clear();
    entry->LoadAdsTestSceneWithLoadingScreen();
    framesUntilScene("AdsTestScene", 30);
    EXPECT_EQ(loaded, (std::vector<std::string>{"ZorvInGameLoading", "AdsTestScene"}));
    EXPECT_TRUE(engine->findObjectOfType<game::AdInitializer>()) << "the test scene carries the mediator";
}

TEST_F(AdTestScreens, ShowAllAdsAsksTheFlaggedNetworksInOrder) {
    open("AdsTestScene");
    ASSERT_NE(panel, nullptr);
    struct Case {
        bool admob, audience, video;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {true, true, true, {"AdMob", "AudienceNetwork", "VideoAds"}},
        {false, true, true, {"AudienceNetwork", "VideoAds"}},
        {true, false, true, {"AdMob", "VideoAds"}},
        {true, true, false, {"AdMob", "AudienceNetwork"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        clearScreen();
        panel->TestAdMobInter = c.admob;
        // Despite its name, this flag decides whether Audience Network is asked.
        panel->TestChartboost = c.audience;
        panel->TestVideoAds = c.video;
        EXPECT_EQ(networksAsked([&] { press("AdsTest/Canvas/AllAds"); }), c.asked)
            << c.admob << c.audience << c.video;
    }
}

TEST_F(AdTestScreens, EveryPanelButtonReachesTheAdNetworks) {
    open("AdsTestScene");
    const char* buttons[] = {"BackToMenuAd", "CompleteAd", "FailAd",     "PauseAd",       "AdMobInterstitial",
                             "VideoAd",      "AllAds",     "ShowBanner", "ShowRectangle", "RewardedVideo"};
    for (const char* b : buttons) {
        // Ads left from the previous button could block this one, so the screen is emptied first.
        clearScreen();
        EXPECT_FALSE(networksAsked([&] { press(std::string("AdsTest/Canvas/") + b); }).empty()) << b;
    }
}

TEST_F(AdTestScreens, TheCoinLabelShowsAFinishedRewardedVideoAtOnce) {
    open("AdsTestScene");
    auto* label = engine->findByPath("AdsTest/Canvas/Coins/Value")->getComponent<eng::Label>();
    EXPECT_EQ(label->getText(), "0");
    press("AdsTest/Canvas/RewardedVideo"); // the placement starts filling
    frames(4);
    press("AdsTest/Canvas/RewardedVideo");
    ASSERT_EQ(fullScreen(), "VideoAds");
    // Finishing before closing is what earns the reward; the label then needs a frame to pick up
    // the new total.
    overlay().Finish();
    overlay().Close();
    frames(1);
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kTotalEarnedCoins, 0), 1000);
    EXPECT_EQ(panel->Score, 1000);
    EXPECT_EQ(label->getText(), "1000");
    // Proves that the label follows the stored total and does not merely add up rewards it was
    // told about.
    prefs.setInt(game::PrefKeys::kTotalEarnedCoins, 1234); // written by some other means
    frames(1);
    EXPECT_EQ(label->getText(), "1234");
}

TEST_F(AdTestScreens, TheHandlerShowsAndHidesRectanglesAndLeadsToTheBannerTests) {
    open("AdsTestScene");
    press("AdsTest/Canvas/ShowRectangle");
    // The counter went from 0 to 1, the step that belongs to Audience Network, whose rectangle
    // needs the frames below to load.
    EXPECT_EQ(prefs.getInt("RectAngleAdsEvenOdd", 0), 1);
    frames(4);
    EXPECT_EQ(overlay().boxCount(), 1u) << "the Audience Network rectangle";
    press("AdsTest/Canvas/HideRectangle");
    EXPECT_EQ(overlay().boxCount(), 0u);
    loaded.clear();
    press("AdsTest/Canvas/BannerTests");
    frames(1);
    EXPECT_EQ(loaded, std::vector<std::string>{"AdViewScene"});
}

TEST_F(AdTestScreens, AudienceNetworkScenesDriveTheMediatorsViews) {
    open("AdViewScene");
    press("BannerTest/Canvas/LoadBanner");
    frames(4);
    ASSERT_EQ(overlay().boxCount(), 1u);
    press("BannerTest/Canvas/HideBanner");
    EXPECT_EQ(overlay().boxCount(), 0u);
    loaded.clear();
    press("BannerTest/Canvas/NextScene");
    // Covers the scene change, the start of the new mediator and the two frames its interstitial
    // takes to load, so the button below can show it at once.
    frames(5);
    EXPECT_EQ(loaded, std::vector<std::string>{"InterstitialAdScene"});
    press("InterstitialTest/Canvas/ShowInterstitial");
    EXPECT_EQ(fullScreen(), "AudienceNetwork") << "loaded when the scene's mediator started";
}

TEST_F(AdTestScreens, TheBackKeyLeadsFromEveryTestSceneToTheMainMenu) {
    for (const char* scene : {"AdsTestScene", "AdViewScene", "InterstitialAdScene"}) {
        open(scene);
        // Clears the load made by open(), so that only the scene reached by the back key remains.
        loaded.clear();
        input.input().tapKey("escape");
        frames(2);
        EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"}) << scene;
    }
}

TEST_F(AdTestScreens, TheSamplesButtonHandsTheSampleSceneToTheLoadingIndicator) {
    open("AdsTestScene");
    eng::GameObject* loader = engine->findByPath("AdsTest/Canvas/SampleLoader");
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->activeSelf());
    press("AdsTest/Canvas/Samples");
    // The button does its work by activating this object, which was inactive until now; a frame
    // later a loading indicator can be found.
    EXPECT_TRUE(loader->activeSelf());
    frames(1);
    EXPECT_TRUE(engine->findObjectOfType<game::LoadingIndicator>());
}

} // namespace
