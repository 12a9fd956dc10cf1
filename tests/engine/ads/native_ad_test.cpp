/*
 * Checks AdMob's custom native ads, which are delivered as images and text to the caller instead
 * of being drawn by the overlay. A test adjusts the shared settings, installs a sandbox from them,
 * starts one loader and runs frames until the answer lands in one of two lists, loaded ads or
 * failure reasons. Settings are read at installation, so they have to be changed before that.
 */
#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/ads/sandbox_admob.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/ui_types.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr const char* kAppId = "ca-app-pub-7306583429170412~5194038276";
constexpr const char* kUnit = "ca-app-pub-7306583429170412/52613";
constexpr const char* kTemplate = "10104090";

eng::Registry& registry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerUiTypes(reg);
        eng::registerAdSandboxTypes(reg);
        return reg;
    }();
    return r;
}

/// A sandbox whose answers come two frames after a request, and a loader's outcome.
class NativeAds : public ::testing::Test {
protected:
    void SetUp() override {
        // This switch is static and outlives the fixture, so TearDown turns the console back on
        // for the tests that follow.
        eng::Log::setConsoleEnabled(false);
        engine = std::make_unique<eng::Engine>(registry(), 3);
        settings.delivery = eng::AdDelivery::Frames;
        settings.admob.latencyFrames = 2;
    }
    void TearDown() override {
        loader.reset();
        sandbox.reset();
        engine.reset();
        eng::Log::setConsoleEnabled(true);
    }
    /// The AdMob network of a fresh sandbox (in place of an earlier one).
    eng::SandboxAdMob& admob(bool initialise = true) {
        // The old sandbox has to be gone before the next is installed in the same engine. Passing
        // false for `initialise` leaves the network untouched, for cases about a missing
        // initialisation or a network that throws.
        sandbox.reset();
        sandbox = eng::AdSandbox::install(*engine, settings);
        if (initialise) {
            sandbox->admob().initialize(kAppId);
        }
        return sandbox->admob();
    }
    void load(eng::SandboxAdMob& network, const std::string& unit, std::vector<std::string> templates) {
        // The loader is kept in a member so that it outlives this call, as the answer comes some
        // frames later. Both handlers are added before loadAd, so no answer can be missed.
        loader = network.createAdLoader(unit, templates);
        loader->onCustomTemplateAdLoaded.add([this](eng::AdMobNativeAdPtr ad) { loaded.push_back(ad); });
        loader->onAdFailedToLoad.add([this](const std::string& why) { failures.push_back(why); });
        loader->loadAd();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->runFrame(1.0 / 60.0);
        }
    }

    eng::AdSandboxSettings settings;
    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<eng::AdSandbox> sandbox;
    std::shared_ptr<eng::AdMobAdLoader> loader;
    // Results pile up over several loads; a test that loads more than once has to clear both lists
    // in between.
    std::vector<eng::AdMobNativeAdPtr> loaded;
    std::vector<std::string> failures;
};

TEST_F(NativeAds, FilledLoadGivesTwoPostersAndAMainTextOfTheTemplate) {
    load(admob(), kUnit, {kTemplate});
    // One frame is short of the latency of two, so nothing may have arrived yet. The two frames
    // after it bring the total to three.
    frames(1);
    EXPECT_TRUE(loaded.empty()) << "answers come after the network's latency";
    frames(2);
    ASSERT_EQ(loaded.size(), 1u);
    const eng::AdMobCustomNativeTemplateAd& ad = *loaded[0];
    EXPECT_EQ(ad.customTemplateId(), kTemplate);
    EXPECT_EQ(ad.availableAssetKeys(), (std::vector<std::string>{"Image1", "Image2", "MainText"}));
    auto one = ad.image("Image1");
    auto two = ad.image("Image2");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->valid());
    EXPECT_EQ(one->width, 320);
    EXPECT_NE(one->rgba, two->rgba) << "two different posters";
    EXPECT_EQ(ad.image("Image3"), nullptr);
    const std::string text = ad.text("MainText");
    // Two hyphens divide the text into three pieces. The template id, which must appear in it,
    // contains no hyphen and does not disturb the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '-'), 2) << text;
    EXPECT_NE(text.find(kTemplate), std::string::npos);
    EXPECT_TRUE(failures.empty());
}

// Each row breaks one condition and expects exactly one failure, reported through the callback.
// Even a network that was never initialised answers this way instead of throwing.
TEST_F(NativeAds, LoadsFailLikeTheNetworksOtherAds) {
    struct Case {
        const char* what;
        eng::AdFailureMode mode;
        bool initialise;
        std::string unit;
        std::vector<std::string> templates;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"no fill", eng::AdFailureMode::NoFill, true, kUnit, {kTemplate}, "No fill"},
        {"network error", eng::AdFailureMode::Error, true, kUnit, {kTemplate}, "Internal error"},
        {"not initialised", eng::AdFailureMode::None, false, kUnit, {kTemplate}, "AdMob is not initialised"},
        {"placeholder unit", eng::AdFailureMode::None, true, "AD_UNIT_ID", {kTemplate}, "Invalid ad unit"},
        {"no template", eng::AdFailureMode::None, true, kUnit, {}, "No custom native template"},
        {"placeholder template",
         eng::AdFailureMode::None,
         true,
         kUnit,
         {"TEMPLATE_ID"},
         "Invalid custom template"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loaded.clear();
        failures.clear();
        settings.admob.failureMode = c.mode;
        load(admob(c.initialise), c.unit, c.templates);
        frames(3);
        EXPECT_TRUE(loaded.empty());
        ASSERT_EQ(failures.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix: the reason may go on after "Invalid ad unit", but a match further in gives
        // npos and fails.
        EXPECT_EQ(failures[0].rfind(c.reasonStart, 0), 0u) << failures[0];
    }
}

TEST_F(NativeAds, SilentAndBrokenNetworksNeverAnswerOrThrow) {
    settings.admob.failureMode = eng::AdFailureMode::Silent;
    load(admob(), kUnit, {kTemplate});
    frames(10);
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(failures.empty());
    // A silent network leaves the loader waiting: after ten frames, five times the latency, it
    // still counts as loading.
    EXPECT_TRUE(loader->isLoading());

    settings.admob.failureMode = eng::AdFailureMode::Throw;
    // The network is left uninitialised because initialize would throw first in this mode, and the
    // test would then say nothing about createAdLoader.
    EXPECT_THROW(admob(false).createAdLoader(kUnit, {kTemplate}), eng::AdSdkError);
}

} // namespace
