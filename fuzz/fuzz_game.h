#pragma once
#include "fuzz_support.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/platform/app_services.h"
#include "engine/platform/null_web_transport.h"
#include "engine/platform/preferences.h"
#include "engine/platform/web_requests.h"
#include "engine/scene/scene_manager.h"

#include <memory>

namespace fuzz {

/// The game as a headless offline run sets it up, on the default edition settings with the ad
/// answers handed over on frames instead of from a worker thread (so an input always runs the same
/// way): an engine on `prefs`, app services, web requests that reach nothing, the ad sandbox and the
/// scene manager with the build table read, then the frame's table of systems frozen. Parts leave in
/// the program's order.
struct GameWorld {
    explicit GameWorld(eng::Preferences& prefs) : engine((setUp(), registry()), 1) {
        engine.setPrefs(&prefs);
        engine.setApp(&app);
        engine.addSystem(&web);
        eng::AdSandboxSettings adSettings = eng::AdSandbox::configuredSettings(engine);
        adSettings.delivery = eng::AdDelivery::Frames;
        ads = eng::AdSandbox::install(engine, adSettings);
        scenes = std::make_unique<eng::SceneManager>(engine);
        engine.freezeSystems();
        eng::LoadError error;
        buildTableRead = scenes->loadBuildTable(&error);
    }
    ~GameWorld() {
        engine.unloadSceneObjects();
        engine.releaseSystems();
        ads.reset();
        scenes.reset();
        engine.removeSystem(&web);
    }
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    eng::AppServices app;
    eng::Engine engine;
    eng::WebRequests web{std::make_unique<eng::NullWebTransport>()};
    std::shared_ptr<eng::AdSandbox> ads;
    std::unique_ptr<eng::SceneManager> scenes;
    bool buildTableRead = false;
};

} // namespace fuzz
