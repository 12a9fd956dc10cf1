#pragma once
#include "engine/ads/ad_sandbox.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/platform/recording_android_bridge.h"
#include "engine/scene/scene_manager.h"
#include "game/game_types.h"
#include "game/state/game_contants.h"

#include <gtest/gtest.h>
#include <memory>

namespace game_test {

inline eng::Registry& gameRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

/// The fixtures' clock: frames of a fixed 1/60 s.
constexpr double kFixedFrame = 1.0 / 60.0;

inline void runFrames(eng::Engine& engine, int n) {
    for (int i = 0; i < n; ++i) {
        engine.runFrame(kFixedFrame);
    }
}

/// Runs frames until `done` holds or `maxSeconds` pass; returns the seconds run.
template <typename F>
double runFramesUntil(eng::Engine& engine, F done, double maxSeconds) {
    int n = 0;
    while (!done() && n < static_cast<int>(maxSeconds * 60.0)) {
        engine.runFrame(kFixedFrame);
        ++n;
    }
    return n * kFixedFrame;
}

/// An engine on the game's real scenes, with in-memory preferences, recording app services, an ad sandbox and
/// a fresh process state.
class GameFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = kFixedFrame;

    void SetUp() override {
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(gameRegistry(), 7);
        engine->setPrefs(&prefs);
        engine->setApp(&app);
        ads = eng::AdSandbox::install(*engine, eng::AdSandbox::configuredSettings(*engine));
        engine->setAndroidBridge(&bridge);
        scenes = std::make_unique<eng::SceneManager>(*engine);
        scenes->addLoadedListener([this](const eng::SceneEntry& e) { loaded.push_back(e.name); });
        eng::LoadError err;
        ASSERT_TRUE(scenes->loadBuildTable(&err)) << err.text();
    }
    void TearDown() override {
        engine->unloadSceneObjects();
        ads.reset();
        scenes.reset();
        engine.reset();
    }
    /// Sets up the ad sandbox again with these settings (in place of the one made at SetUp).
    eng::AdSandbox& reinstallAds(const eng::AdSandboxSettings& settings) {
        ads.reset();
        ads = eng::AdSandbox::install(*engine, settings);
        return *ads;
    }
    void frames(int n) { runFrames(*engine, n); }
    /// Runs frames until the current scene is `name` or `maxFrames` have passed; returns frames run.
    int framesUntilScene(const std::string& name, int maxFrames = 2000) {
        int n = 0;
        while (scenes->current().name != name && n < maxFrames) {
            engine->runFrame(kFrame);
            ++n;
        }
        return n;
    }

    eng::MemoryPreferences prefs;
    eng::AppServices app;
    /// Declared before the engine, so it outlives every object that holds a reference of it.
    eng::RecordingAndroidBridge bridge;
    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<eng::AdSandbox> ads; // set up as the program does
    std::unique_ptr<eng::SceneManager> scenes;
    std::vector<std::string> loaded;
};

} // namespace game_test
