// Bus stop timings: a whole passenger exchange at a stop with the city bus (eight passengers board
// and walk to their seats), and one frame of the bus standing in a stop's zone while the stay runs.
#include "bench_support.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/bus/parking_controller.h"
#include "game/state/game_contants.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

/// The city bus parked in a bus stop's zone with `passengers` waiting at the kerb.
struct StopScene {
    explicit StopScene(int passengers) {
        eng::Log::setConsoleEnabled(false);
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
        engine.setPrefs(&prefs);
        engine.setApp(&app);
        engine.addSystem(&physics);
        eng::LoadError err;
        scenes.loadBuildTable(&err);
        eng::GameObject* stopObject = scenes.instantiate("bus_stop");
        stop = stopObject->getComponent<game::ParkingController>();
        stop->timeRequiredForParkingStay = 0.5f;
        for (int i = 0; i < passengers; ++i) {
            stop->passengersUp.push_back(
                scenes.instantiate("passenger", {-5.5f, 0.0f, -6.0f + 1.5f * static_cast<float>(i)}));
        }
        eng::GameObject* bus = scenes.instantiate("city_bus");
        bus->getComponent<eng::Rigidbody>()->setKinematic(true);
    }
    ~StopScene() { engine.unloadSceneObjects(); }

    eng::MemoryPreferences prefs;
    eng::AppServices app;
    eng::BulletPhysicsWorld world;
    eng::BulletVehicleSim sim{world};
    eng::PhysicsSystem physics{&world, &sim};
    eng::Engine engine{bench::gameRegistry(), 3};
    eng::SceneManager scenes{engine};
    game::ParkingController* stop = nullptr;
};

void BM_StopExchangeEightPassengers(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        StopScene scene(8);
        int n = 0;
        // Without a HUD the stop hands over to no next stop: it is done when every passenger sits.
        while (scene.stop->upCounter < 8 && n < 60 * 60) {
            scene.engine.runFrame(1.0 / 60.0);
            ++n;
        }
        frames += n;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
    state.counters["frame_us"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StopExchangeEightPassengers)->Unit(benchmark::kMillisecond);

void BM_FrameWhileTheStayRuns(benchmark::State& state) {
    StopScene scene(8);
    scene.stop->timeRequiredForParkingStay = 1e9f;
    for (auto _ : state) {
        scene.engine.runFrame(1.0 / 60.0);
    }
    state.counters["collidersInside"] = scene.stop->triggerCounter;
}
BENCHMARK(BM_FrameWhileTheStayRuns)->Unit(benchmark::kMicrosecond);

} // namespace
