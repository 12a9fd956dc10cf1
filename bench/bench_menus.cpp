// Main menu timings: opening the menu scene from its file (parse, build, first frame with the saved
// progress restored) and one frame of the open bus panel with its turntable turning and its canvas laid
// out for drawing.
#include "bench_support.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/menus/main_menus.h"
#include "game/state/game_contants.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The set-up both menu benchmarks share. Members are destroyed in reverse order, so the UI and the
// scene manager go before the engine they were built on.
struct Menu {
    // The engine is given pointers to prefs and app, so both are declared ahead of it and outlive
    // it.
    eng::MemoryPreferences prefs;
    eng::AppServices app;
    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<eng::AdSandbox> ads; // before the engine goes
    std::unique_ptr<eng::SceneManager> scenes;
    std::unique_ptr<eng::UiSystem> ui;

    Menu() {
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(bench::gameRegistry(), 7);
        engine->setPrefs(&prefs);
        engine->setApp(&app);
        // The sandbox's settings are read through the engine, so this comes after the preferences
        // and app services are attached.
        ads = eng::AdSandbox::install(*engine, eng::AdSandbox::configuredSettings(*engine));
        scenes = std::make_unique<eng::SceneManager>(*engine);
        scenes->loadBuildTable(nullptr);
        ui = std::make_unique<eng::UiSystem>(*engine);
        engine->addSystem(ui.get());
    }
    // The UI system is taken out while the engine and the UI both still exist, then the scene's
    // objects go, and the ad sandbox is released last, ahead of the engine.
    ~Menu() {
        engine->removeSystem(ui.get());
        engine->unloadSceneObjects();
        ads.reset();
    }
};

void BM_MenuSceneOpen(benchmark::State& state) {
    Menu m;
    for (auto _ : state) {
        // Cleared on every pass so that each opening restores the saved progress, not just the
        // first one.
        game::GameContants::isPrefInitialized = false;
        // From the second iteration on, the menu from the previous pass is still open when this is
        // called.
        if (!m.scenes->loadSceneNow("MainMenu")) {
            state.SkipWithError("the main menu scene did not load");
            return;
        }
        m.engine->runFrame(1.0 / 60.0);
        benchmark::DoNotOptimize(m.engine->objectCount());
    }
}
BENCHMARK(BM_MenuSceneOpen)->Unit(benchmark::kMillisecond);

void BM_MenuBusPanelFrame(benchmark::State& state) {
    Menu m;
    m.scenes->loadSceneNow("MainMenu");
    m.engine->runFrame(1.0 / 60.0);
    auto* menu = m.engine->findObjectOfType<game::MainMenus>();
    if (!menu) {
        state.SkipWithError("no menu controller");
        return;
    }
    // Both calls are made before the loop, so getting to the bus panel is not part of the frame
    // time.
    menu->LateCalling();
    menu->SelectLevel();
    eng::DrawList list;
    for (auto _ : state) {
        m.engine->runFrame(1.0 / 60.0);
        // Starting from an empty list keeps one frame's drawing data from carrying over into the
        // next.
        list = eng::DrawList();
        m.ui->buildDrawList(list, 1280, 720);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_MenuBusPanelFrame)->Unit(benchmark::kMicrosecond);

} // namespace
