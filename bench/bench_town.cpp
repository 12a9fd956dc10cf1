// The town template: loading it (parse and build), baking its navmeshes, and what a headless frame
// costs with the whole town in the scene (physics statics and the draw list of every renderer).
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/physics_system.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene_manager.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

eng::Registry& townRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerEngineTypes(r);
        return r;
    }();
    return registry;
}

void useRepositoryAssets() {
    eng::Log::setConsoleEnabled(false);
    eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
}

/// Reading, checking and building the town from its file, as a scene load does the first time.
void BM_TownTemplateLoad(benchmark::State& state) {
    useRepositoryAssets();
    int objects = 0;
    for (auto _ : state) {
        eng::Engine engine(townRegistry());
        eng::SceneManager scenes(engine);
        eng::GameObject* town = scenes.instantiate("town");
        benchmark::DoNotOptimize(town);
        state.PauseTiming();
        objects = 0;
        engine.forEachObject([&](eng::GameObject&) { ++objects; });
        engine.unloadSceneObjects();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_TownTemplateLoad)->Unit(benchmark::kMillisecond);

/// Baking the sidewalk and road navmeshes from the town's NavSurfaces, as after a scene load.
void BM_TownNavBake(benchmark::State& state) {
    useRepositoryAssets();
    eng::Engine engine(townRegistry());
    eng::SceneManager scenes(engine);
    eng::RecastNavSystem recast;
    eng::NavigationSystem navigation(&recast);
    engine.addSystem(&navigation);
    scenes.instantiate("town");
    for (auto _ : state) {
        navigation.bake(engine);
    }
    engine.removeSystem(&navigation);
}
BENCHMARK(BM_TownNavBake)->Unit(benchmark::kMillisecond);

/// One headless 60 Hz frame with the town loaded: Bullet with the town's static colliders and the
/// render system building its draw list for a null renderer.
void BM_TownHeadlessFrame(benchmark::State& state) {
    useRepositoryAssets();
    eng::Engine engine(townRegistry());
    eng::SceneManager scenes(engine);
    eng::BulletPhysicsWorld world;
    eng::PhysicsSystem physics(&world);
    eng::RenderSystem render(engine, nullptr);
    engine.addSystem(&physics);
    engine.addSystem(&render);
    scenes.instantiate("town");
    engine.runFrame(1.0 / 60.0);
    for (auto _ : state) {
        engine.runFrame(1.0 / 60.0);
    }
    state.counters["renderers"] = render.stats().meshRenderers;
    engine.removeSystem(&render);
    engine.removeSystem(&physics);
}
BENCHMARK(BM_TownHeadlessFrame)->Unit(benchmark::kMicrosecond);

} // namespace
