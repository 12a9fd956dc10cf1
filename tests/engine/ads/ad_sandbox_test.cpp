/*
 * Drives the ad sandbox and its three simulated networks (AdMob, Audience Network and video ads)
 * through a real engine and UI system, with no actual ad service. Settings choose how a network
 * answers; a request waits as a pending answer until enough frames have run, and then the ad's
 * callbacks fire on the main thread. Ads that are shown go through one shared overlay, which also
 * pauses game time for full-screen ads. The sandbox belongs to whoever holds the returned pointer
 * and must be installed outside a running frame, which the last tests check. Tests advance time
 * only by running frames.
 */
#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/ads/sandbox_admob.h"
#include "engine/ads/sandbox_audience_network.h"
#include "engine/ads/sandbox_video_ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

constexpr const char* kAppId = "ca-app-pub-7306583429170412~4829163057";
constexpr const char* kUnit = "ca-app-pub-7306583429170412/6038172954";
constexpr const char* kPlacement = "482913650274183_903746152830961";
// A fixed step handed to runFrame, so simulated time does not depend on the machine's speed: 30
// frames add 0.5 s and 60 frames add one second.
constexpr double kFrame = 1.0 / 60.0;

// Built once on first use and shared by the fixture's engines. Being static, it outlives each
// engine that is given a reference to it. Both the UI types and the sandbox's own types have to be
// registered, as the overlay is made of engine objects.
eng::Registry& registry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerUiTypes(reg);
        eng::registerAdSandboxTypes(reg);
        return reg;
    }();
    return r;
}

// Counts latency in frames instead of using a worker thread, which lets a test say exactly when an
// answer arrives: a load is answered within the next two frames. Videos last 1.0 s, which is 60
// frames of kFrame.
eng::AdSandboxSettings framesSettings() {
    eng::AdSandboxSettings s;
    s.delivery = eng::AdDelivery::Frames;
    for (auto* n : {&s.admob, &s.audienceNetwork, &s.videoAds}) {
        n->latencyFrames = 2;
        n->videoSeconds = 1.0;
    }
    return s;
}

class AdSandboxTest : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
    // building and the destruction of the engine as well as the test body.
    eng::QuietConsole quietConsole;
    void SetUp() override {
        engine = std::make_unique<eng::Engine>(registry(), 3);
        ui = std::make_unique<eng::UiSystem>(*engine);
        engine->addSystem(ui.get());
    }
    // The order matters. The sandbox is dropped while the engine it was installed in still exists,
    // and the UI system is taken off the engine's list before either goes. The UI system is
    // destroyed last, so it is still there while the engine's objects are torn down.
    void TearDown() override {
        sandbox.reset();
        engine->removeSystem(ui.get());
        engine.reset();
        ui.reset();
    }
    /// Sets up the engine's sandbox (in place of an earlier one).
    eng::AdSandbox& install(const eng::AdSandboxSettings& s = framesSettings()) {
        // Without this reset the right-hand side of the assignment would run first, and the new
        // sandbox would be installed while the old one was still alive. References returned by an
        // earlier call are dead from here on.
        sandbox.reset();
        sandbox = eng::AdSandbox::install(*engine, s);
        return *sandbox;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->runFrame(kFrame);
        }
    }

    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::UiSystem> ui;
    std::shared_ptr<eng::AdSandbox> sandbox;
};

// Each row pairs an identifier with the two lists. With both lists empty the identifier's form
// decides; a non-empty accepted list admits only its own entries, so kUnit fails against {kAppId}
// and passes against {kUnit}; an entry in the rejected list is refused. The reason text is filled
// in exactly when the answer is no.
TEST(AdNetworkSettings, RefusesPlaceholderUnknownAndListedIdentifiers) {
    struct Case {
        const char* id;
        std::vector<std::string> accepted;
        std::vector<std::string> rejected;
        bool expected;
    };
    const Case cases[] = {
        {kAppId, {}, {}, true},
        {"1734529", {}, {}, true},
        {kPlacement, {}, {}, true},
        {"ADMOB_PROJECT_ID_ANDROID", {}, {}, false},
        {"VIDEO_ADS_ANDROID", {}, {}, false},
        {"", {}, {}, false},
        {kUnit, {kAppId}, {}, false},
        {kUnit, {kUnit}, {}, true},
        {kUnit, {}, {kUnit}, false},
    };
    for (const Case& c : cases) {
        eng::AdNetworkSettings s;
        s.acceptedIds = c.accepted;
        s.rejectedIds = c.rejected;
        std::string why;
        EXPECT_EQ(s.accepts(c.id, &why), c.expected) << "'" << c.id << "'";
        EXPECT_EQ(why.empty(), c.expected) << "'" << c.id << "'";
    }
}

// Values are layered: built-in defaults, then the "default" section, then the network's own
// section. A bad value falls back to the layer below: admob's fillRate of 2 gives way to the
// inherited 0.5, while videoAds' latencySeconds "slow" ends at the built-in 0.3 because "default"
// does not set it. An unknown failure mode becomes None.
TEST(AdNetworkSettings, ReadsTheEditionSectionAndKeepsDefaultsForBadValues) {
    eng::QuietConsole quiet;
    auto s = eng::AdSandboxSettings::fromJson(nlohmann::json::parse(R"({
        "delivery": "frames", "seed": 9,
        "default": {"latencyFrames": 3, "fillRate": 0.5},
        "admob": {"failureMode": "no-fill", "fillRate": 2, "acceptedIds": ["a"]},
        "videoAds": {"failureMode": "sometimes", "latencySeconds": "slow"}})"));
    EXPECT_EQ(s.delivery, eng::AdDelivery::Frames);
    EXPECT_EQ(s.seed, 9u);
    EXPECT_EQ(s.admob.failureMode, eng::AdFailureMode::NoFill);
    EXPECT_DOUBLE_EQ(s.admob.fillRate, 0.5) << "an out-of-range rate keeps the inherited one";
    EXPECT_EQ(s.admob.acceptedIds, std::vector<std::string>{"a"});
    EXPECT_EQ(s.audienceNetwork.latencyFrames, 3);
    EXPECT_EQ(s.videoAds.failureMode, eng::AdFailureMode::None);
    EXPECT_DOUBLE_EQ(s.videoAds.latencySeconds, 0.3);
}

TEST_F(AdSandboxTest, WorkerAnswersRunOnTheMainThreadBeforeComponents) {
    eng::AdSandboxSettings s;
    s.delivery = eng::AdDelivery::Thread;
    // The latency falls between two frames (0.033 s) and three (0.05 s), so the checks below do
    // not depend on rounding at a frame boundary.
    s.admob.latencySeconds = 0.04;
    eng::AdSandbox& ads = install(s);
    ads.admob().initialize(kAppId);
    auto ad = ads.admob().createInterstitial(kUnit);
    // A default-constructed id stands for no thread, so the later comparison with the test's own
    // thread also fails if the handler never ran.
    std::thread::id handlerThread;
    uint64_t handlerFrame = 0;
    ad->onAdLoaded.add([&] {
        handlerThread = std::this_thread::get_id();
        handlerFrame = engine->time().frameCount();
    });
    ad->loadAd();
    // The request is counted as pending as soon as loadAd returns, and the count drops to zero
    // once the answer has been delivered.
    EXPECT_EQ(ads.pendingAnswers(), 1u);
    // Latency counts on the engine's unscaled clock: 0.05 s is the fourth frame at 60 frames a second.
    frames(2);
    EXPECT_FALSE(ad->isLoaded());
    frames(1);
    EXPECT_TRUE(ad->isLoaded());
    ASSERT_TRUE(ad->isLoaded());
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(handlerFrame, engine->time().frameCount()) << "delivered in the frame's beginFrame";
    EXPECT_EQ(ads.pendingAnswers(), 0u);
}

// Ten frames are far more than the latency of two, so a missing answer in the Silent row means
// that none is coming rather than that it is late. Comparing the whole error list also catches a
// failure that is reported twice.
TEST_F(AdSandboxTest, FailureModesAnswerAsConfigured) {
    struct Case {
        eng::AdFailureMode mode;
        bool answered;
        std::string error;
    };
    const Case cases[] = {{eng::AdFailureMode::NoFill, true, "No fill"},
                          {eng::AdFailureMode::Error, true, "Internal error"},
                          {eng::AdFailureMode::Silent, false, ""}};
    for (const Case& c : cases) {
        auto s = framesSettings();
        s.admob.failureMode = c.mode;
        eng::AdSandbox& ads = install(s);
        ads.admob().initialize(kAppId);
        auto ad = ads.admob().createInterstitial(kUnit);
        std::vector<std::string> errors;
        ad->onAdFailedToLoad.add([&](const std::string& e) { errors.push_back(e); });
        ad->loadAd();
        frames(10);
        EXPECT_FALSE(ad->isLoaded());
        EXPECT_EQ(errors, c.answered ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
    // Throw is kept out of the table because initialize itself throws in this mode, before there
    // is an ad to load.
    auto s = framesSettings();
    s.admob.failureMode = eng::AdFailureMode::Throw;
    eng::AdSandbox& ads = install(s);
    EXPECT_THROW(ads.admob().initialize(kAppId), eng::AdSdkError);
}

TEST_F(AdSandboxTest, RandomFailuresMixEveryWayOfFailingAndRepeatWithTheSeed) {
    // Installing a fresh sandbox restarts the random sequence from the seed, which is what makes
    // two runs comparable. The calls and their order have to stay the same in both runs, since the
    // decisions are drawn from that sequence.
    auto run = [&] {
        auto s = framesSettings();
        s.seed = 9;
        s.admob.failureMode = eng::AdFailureMode::Random;
        eng::AdSandbox& ads = install(s);
        std::map<std::string, int> outcomes;
        for (int i = 0; i < 200; ++i) {
            // An AdSdkError ends this round early and counts as an outcome of its own. The other
            // four outcomes are read from the text that the callbacks leave behind.
            try {
                ads.admob().initialize(kAppId);
                auto ad = ads.admob().createInterstitial(kUnit);
                // The starting value survives only if neither callback fires within the three
                // frames, one more than the latency, so it marks a silent network.
                std::string error = "unanswered";
                ad->onAdLoaded.add([&] { error = "loaded"; });
                ad->onAdFailedToLoad.add([&](const std::string& e) { error = e; });
                ad->loadAd();
                frames(3);
                ++outcomes[error];
            } catch (const eng::AdSdkError&) {
                ++outcomes["thrown"];
            }
        }
        return outcomes;
    };
    const auto outcomes = run();
    for (const char* outcome : {"loaded", "No fill", "Internal error", "unanswered", "thrown"}) {
        EXPECT_GT(outcomes.count(outcome) ? outcomes.at(outcome) : 0, 5) << outcome;
    }
    EXPECT_GT(outcomes.at("loaded"), 50);
    EXPECT_EQ(outcomes, run());
    EXPECT_EQ(eng::AdNetworkSettings::fromJson({{"failureMode", "random"}}, {}, "admob").failureMode,
              eng::AdFailureMode::Random);
}

// The bad application id does not make initialize throw. It shows up later, as a failed load, even
// though the ad unit passed to the banner is well formed. The video network likewise just never
// becomes ready.
TEST_F(AdSandboxTest, PlaceholderIdentifiersFailEveryLoad) {
    eng::AdSandbox& ads = install();
    ads.admob().initialize("ADMOB_PROJECT_ID_ANDROID");
    auto banner =
        ads.admob().createBannerView(kUnit, eng::AdMobSize::SmartBanner, eng::AdMobPosition::TopLeft);
    std::string error;
    banner->onAdFailedToLoad.add([&](const std::string& e) { error = e; });
    banner->loadAd();
    frames(3);
    EXPECT_FALSE(banner->isLoaded());
    EXPECT_EQ(error, "Invalid application identifier");
    ads.videoAds().initialize("VIDEO_ADS_ANDROID", false);
    frames(5);
    EXPECT_FALSE(ads.videoAds().isReady());
}

// Forty loads at a fill rate of 0.5 should give about 20 fills. The bounds of 8 and 32 are wide
// enough to accept an uneven sequence, yet they reject a rate that is ignored and fills everything
// or nothing.
TEST_F(AdSandboxTest, FillDecisionsRepeatWithTheSeed) {
    auto run = [&] {
        auto s = framesSettings();
        s.seed = 42;
        s.audienceNetwork.fillRate = 0.5;
        eng::AdSandbox& ads = install(s);
        std::vector<bool> filled;
        for (int i = 0; i < 40; ++i) {
            auto ad = ads.audienceNetwork().createInterstitial(kPlacement);
            // Audience Network ads need an owning object before they load; an unregistered one
            // reports a failure instead, as a later test shows.
            ad->registerWithObject(*engine->createObject("Owner"));
            ad->loadAd();
            frames(2);
            filled.push_back(ad->isLoaded());
        }
        return filled;
    };
    auto first = run();
    EXPECT_EQ(first, run());
    int fills = static_cast<int>(std::count(first.begin(), first.end(), true));
    EXPECT_GT(fills, 8);
    EXPECT_LT(fills, 32);
}

TEST_F(AdSandboxTest, InterstitialCoversTheScreenHoldsGameTimeAndClosesByItsButton) {
    eng::AdSandbox& ads = install();
    ads.admob().initialize(kAppId);
    auto ad = ads.admob().createInterstitial(kUnit);
    int closed = 0;
    ad->onAdClosed.add([&] { ++closed; });
    ad->loadAd();
    frames(2);
    ASSERT_TRUE(ad->isLoaded());
    ASSERT_TRUE(ad->show());
    eng::AdOverlay* overlay = ads.overlay();
    ASSERT_TRUE(overlay->fullScreenShown());
    EXPECT_EQ(overlay->fullScreenNetwork(), "AdMob");
    // Times are sampled only after this frame. Taken earlier, the game time would still move once
    // and the equality below would fail. The 30 frames that follow add 30/60 = 0.5 s to the
    // unscaled clock and nothing to the game clock.
    frames(1); // the hold starts with the next frame's clocks
    double game = engine->time().time();
    double real = engine->time().unscaledTime();
    frames(30);
    EXPECT_DOUBLE_EQ(engine->time().time(), game);
    EXPECT_NEAR(engine->time().unscaledTime() - real, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(engine->time().timeScale(), 1.0) << "the game's own time scale is left alone";

    // A point well away from the close button must still land on an object below "AdSandbox",
    // which shows that the overlay takes the pointer input across the screen.
    eng::GameObject* hit = ui->hitTest(200, 600);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->path().starts_with("AdSandbox/")) << hit->path();
    eng::GameObject* close = overlay->fullScreenObject()->findChild("CloseButton");
    ASSERT_TRUE(close);
    EXPECT_EQ(ui->click(*close), "");
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(overlay->fullScreenShown());
    frames(2);
    EXPECT_GT(engine->time().time(), game);
    EXPECT_FALSE(ad->show()) << "a shown interstitial is used up";
}

// The reward depends on reaching the end of the video, while the closed event comes exactly once
// either way. Both cases stop at 30 of 60 frames to check that nothing is granted early.
TEST_F(AdSandboxTest, RewardedVideoRewardsOnlyWhenWatchedToTheEnd) {
    struct Case {
        const char* name;
        bool skip;
        int rewards;
    };
    for (const Case& c : {Case{"watched", false, 1}, Case{"skipped", true, 0}}) {
        eng::AdSandbox& ads = install();
        ads.admob().initialize(kAppId);
        eng::AdMobRewardedVideo& video = ads.admob().rewardedVideo();
        int rewards = 0, closes = 0;
        video.onAdRewarded.add([&](const std::string& type, double amount) { ++rewards; });
        video.onAdClosed.add([&] { ++closes; });
        video.loadAd(kUnit);
        frames(2);
        ASSERT_TRUE(video.show()) << c.name;
        frames(30); // half of the one-second video
        EXPECT_EQ(rewards, 0) << c.name;
        if (c.skip) {
            EXPECT_NE(ads.overlay()->Skip(), "");
        } else {
            // Together with the first 30 this makes 70 frames, ten past the end of the one-second
            // video. From then on the ad is ended with Close instead of Skip.
            frames(40);
            EXPECT_EQ(ads.overlay()->Skip(), "") << "a finished video cannot be skipped";
            EXPECT_NE(ads.overlay()->Close(), "");
        }
        EXPECT_EQ(rewards, c.rewards) << c.name;
        EXPECT_EQ(closes, 1) << c.name;
    }
}

TEST_F(AdSandboxTest, VideoNetworkReportsFinishedSkippedAndFailed) {
    eng::AdSandbox& ads = install();
    std::vector<eng::VideoShowResult> results;
    auto record = [&](eng::VideoShowResult r) { results.push_back(r); };
    // A show before initialisation is not an exception: the callback receives Failed, which is why
    // that is the first entry in the results.
    ads.videoAds().show("", record); // nothing initialised
    ads.videoAds().initialize("1734529", false);
    EXPECT_FALSE(ads.videoAds().isReady());
    frames(2);
    ASSERT_TRUE(ads.videoAds().isReady());
    ASSERT_TRUE(ads.videoAds().isReady(eng::SandboxVideoAds::kRewardedPlacement));
    ads.videoAds().show(eng::SandboxVideoAds::kRewardedPlacement, record);
    // The video needs 60 frames, so 70 let it finish and closing it reports Finished. The second
    // video is skipped without running a frame and reports Skipped.
    frames(70);
    ads.overlay()->Close();
    ads.videoAds().show("", record);
    ads.overlay()->Skip();
    EXPECT_EQ(results,
              (std::vector<eng::VideoShowResult>{eng::VideoShowResult::Failed, eng::VideoShowResult::Finished,
                                                 eng::VideoShowResult::Skipped}));
    EXPECT_FALSE(ads.videoAds().isReady()) << "a shown placement fills again in the background";
    frames(2);
    EXPECT_TRUE(ads.videoAds().isReady());
}

TEST_F(AdSandboxTest, AudienceViewsHaveTheirFramesAndDropEventsOfAGoneObject) {
    eng::AdSandbox& ads = install();
    EXPECT_EQ(eng::anFrameSize(eng::AnAdWidth::W250, eng::AnAdHeight::Banner50), glm::vec2(250, 50));
    // The frame can be taller than the number in the enumerator's name: Rectangle250 takes up 320
    // units in height, whereas Banner50 takes exactly 50. The overlay's box below reports the same
    // 300 by 320.
    EXPECT_EQ(eng::anFrameSize(eng::AnAdWidth::W300, eng::AnAdHeight::Rectangle250), glm::vec2(300, 320));

    eng::GameObject* owner = engine->createObject("Owner");
    auto view =
        ads.audienceNetwork().createAdView(kPlacement, eng::AnAdWidth::W300, eng::AnAdHeight::Rectangle250);
    view->registerWithObject(*owner);
    int loaded = 0;
    view->onLoaded.add([&] { ++loaded; });
    view->loadAd();
    frames(2);
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(view->show(0.0f, 100.0f));
    EXPECT_EQ(ads.overlay()->boxCount(), 1u);
    auto state = ads.overlay()->State();
    EXPECT_EQ(state["boxes"][0]["offset"], nlohmann::json::array({0.0, 100.0}));
    EXPECT_EQ(state["boxes"][0]["size"], nlohmann::json::array({300.0, 320.0}));
    view->dispose();
    EXPECT_EQ(ads.overlay()->boxCount(), 0u);

    auto unregistered = ads.audienceNetwork().createInterstitial(kPlacement);
    std::string error;
    unregistered->onFailedToLoad.add([&](const std::string& e) { error = e; });
    unregistered->loadAd();
    frames(2);
    EXPECT_NE(error, "");

    auto orphan = ads.audienceNetwork().createInterstitial(kPlacement);
    orphan->registerWithObject(*owner);
    int orphanEvents = 0;
    orphan->onLoaded.add([&] { ++orphanEvents; });
    orphan->loadAd();
    // The owner goes while the answer is still pending. The load must then end without an event,
    // since a handler would otherwise run on behalf of an object that no longer exists.
    engine->destroy(owner);
    frames(3);
    EXPECT_EQ(orphanEvents, 0);
}

// Both ads are loaded, so the second show is refused only because the first ad holds the screen.
// The refusal does not use the ad up: it can be shown once the first is closed.
TEST_F(AdSandboxTest, OnlyOneFullScreenAdAtATime) {
    eng::AdSandbox& ads = install();
    eng::GameObject* owner = engine->createObject("Owner");
    auto a = ads.audienceNetwork().createInterstitial(kPlacement);
    auto b = ads.audienceNetwork().createInterstitial(kPlacement);
    for (auto& ad : {a, b}) {
        ad->registerWithObject(*owner);
        ad->loadAd();
    }
    frames(2);
    EXPECT_TRUE(a->show());
    EXPECT_FALSE(b->show());
    EXPECT_TRUE(b->isLoaded()) << "a refused show leaves the ad loaded";
    ads.overlay()->Close();
    EXPECT_TRUE(b->show());
}

TEST_F(AdSandboxTest, ListenersHearWhatHappensToAds) {
    std::vector<std::string> heard;
    // Listeners are registered on the class, not on one sandbox, so adding this one before install
    // lets it hear the initialisation too. It captures a local by reference and has to be removed
    // before the test returns.
    int id = eng::AdSandbox::addListener(
        [&](const eng::AdActivity& a) { heard.push_back(a.network + " " + a.kind + " " + a.what); });
    eng::AdSandbox& ads = install();
    ads.admob().initialize(kAppId);
    auto banner =
        ads.admob().createBannerView(kUnit, eng::AdMobSize::MediumRectangle, eng::AdMobPosition::BottomLeft);
    banner->loadAd();
    // Showing comes before the answer has arrived. The request is remembered, and the expected
    // list has "shown" after "loaded", not before it.
    banner->show();
    frames(2);
    banner->hide();
    eng::AdSandbox::removeListener(id);
    EXPECT_EQ(heard, (std::vector<std::string>{"AdMob sdk initialized", "AdMob rectangle requested",
                                               "AdMob rectangle loaded", "AdMob rectangle shown",
                                               "AdMob rectangle hidden"}));
}

// --- set up at start-up, never in the middle of a frame ---

/// A full-screen button that runs `action` when tapped; the tap is handled in the UI system's
/// begin-frame, inside the engine's walk over its systems.
void tapButtonThatRuns(eng::Engine& engine, eng::UiSystem& ui, std::function<void()> action) {
    eng::GameObject* canvas = engine.createObject("Screen");
    canvas->addComponent<eng::Canvas>();
    eng::GameObject* button = engine.createObject("Button", canvas);
    button->addComponent<eng::RectLayout>()->anchorAt({0.5f, 0.5f}, {0, 0}, {1280, 720});
    button->addComponent<eng::UiImage>();
    button->addComponent<eng::Button>()->addListener(std::move(action));
    // The press and release only record input; the button's action runs inside the runFrame call
    // below. The point (640, 360) is the centre of the 1280 by 720 button. Since the action has
    // finished when this function returns, it may capture the caller's locals by reference.
    ui.pointerDown(640, 360);
    ui.pointerUp(640, 360);
    engine.runFrame(kFrame);
}

// With no sandbox installed, `of` throws std::logic_error while `find` returns null. The exception
// is caught inside the action so that it does not unwind through the engine's walk over its
// systems.
TEST_F(AdSandboxTest, AskingForTheSandboxInAFrameNeverMakesOneThere) {
    bool refused = false;
    tapButtonThatRuns(*engine, *ui, [&] {
        try {
            eng::AdSandbox::of(*engine);
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused) << "no sandbox was set up";
    EXPECT_EQ(eng::AdSandbox::find(*engine), nullptr);
    EXPECT_EQ(engine->findByPath("AdSandbox"), nullptr) << "no overlay object appeared mid-frame";
}

TEST_F(AdSandboxTest, ASandboxCannotBeReplacedDuringAFrame) {
    eng::AdSandbox& first = install();
    eng::GameObject* overlayObject = engine->findByPath("AdSandbox");
    ASSERT_TRUE(overlayObject);
    bool refused = false;
    // Declared outside the action so that a sandbox wrongly installed there would stay alive for
    // the checks after the frame.
    std::shared_ptr<eng::AdSandbox> second;
    tapButtonThatRuns(*engine, *ui, [&] {
        try {
            second = eng::AdSandbox::install(*engine, framesSettings());
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(second);
    EXPECT_EQ(&eng::AdSandbox::of(*engine), &first);
    // Comparing the pointer with the one taken before the tap shows that the same overlay object
    // is still in place, not a new one under the same name.
    EXPECT_EQ(engine->findByPath("AdSandbox"), overlayObject)
        << "the overlay was not destroyed under the frame";
    EXPECT_EQ(first.overlay(), overlayObject->getComponent<eng::AdOverlay>());
}

// The engine does not keep the sandbox alive: dropping the fixture's pointer removes both the
// registration and the overlay object. The extra frame would touch anything left behind in the
// engine's lists, and the second install shows that the place is free again.
TEST_F(AdSandboxTest, TheSandboxLeavesTheEngineWhenItsOwnerDropsIt) {
    install();
    frames(1);
    sandbox.reset();
    EXPECT_EQ(eng::AdSandbox::find(*engine), nullptr);
    EXPECT_EQ(engine->findByPath("AdSandbox"), nullptr);
    frames(1); // nothing dangles in the frame
    install();
    EXPECT_NE(eng::AdSandbox::find(*engine), nullptr);
}

} // namespace
