// Navigation in the frame loop: the physics step of a scene full of walking agents, re-placing an agent
// the way ambient traffic does, and baking a scene's surfaces through the navigation system.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/navigation_types.h"
#include "engine/navigation/recast/recast_nav_system.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using eng::NavAgent;
using eng::NavArea;
using eng::NavSurface;

eng::Registry& navRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerNavigationTypes(r);
        return r;
    }();
    return registry;
}

/// A 10 x 10 grid of 40 m sidewalk squares (one navmesh of 400 m x 400 m) and `agents` walkers.
struct WalkingScene {
    explicit WalkingScene(int agents) {
        eng::Log::setMinimumLevel(eng::LogLevel::Warning);
        engine.addSystem(&navigation);
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                auto* s = engine.createObject("Ground")->addComponent<NavSurface>();
                s->transform().setPosition({float(i) * 40.0f, 0.0f, float(j) * 40.0f});
                s->size = {40.0f, 40.0f};
            }
        }
        engine.notifySceneLoaded();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> spot(0.0f, 360.0f);
        for (int i = 0; i < agents; ++i) {
            eng::GameObject* o = engine.createObject("Walker" + std::to_string(i));
            o->transform().setPosition({spot(rng), -100.0f, spot(rng)});
            auto* a = o->addComponent<NavAgent>();
            a->setDestination({spot(rng), 0.0f, spot(rng)});
            walkers.push_back(a);
        }
    }
    ~WalkingScene() { eng::Log::setMinimumLevel(eng::LogLevel::Info); }

    eng::RecastNavSystem recast;
    eng::NavigationSystem navigation{&recast};
    eng::Engine engine{navRegistry()};
    std::vector<NavAgent*> walkers;
};

/// One frame holding exactly one physics step: crowd update plus syncing every agent's object.
void BM_NavigationFrameWithWalkers(benchmark::State& state) {
    WalkingScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.engine.runFrame(0.02);
    }
    state.SetLabel(std::to_string(state.range(0)) + " agents");
}
BENCHMARK(BM_NavigationFrameWithWalkers)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

/// Deactivate, disable, move below the ground, enable, activate, send off: one traffic re-placement.
void BM_NavigationReplaceLikeTraffic(benchmark::State& state) {
    WalkingScene scene(30);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> spot(0.0f, 360.0f);
    size_t next = 0;
    for (auto _ : state) {
        NavAgent* a = scene.walkers[next++ % scene.walkers.size()];
        eng::GameObject& o = a->gameObject();
        o.setActive(false);
        a->setEnabled(false);
        o.transform().setPosition({spot(rng), -100.0f, spot(rng)});
        a->setEnabled(true);
        o.setActive(true);
        if (o.transform().position().y > 0.0f) {
            benchmark::DoNotOptimize(a->setDestination(o.transform().position() + glm::vec3(0, 0, 5)));
        }
    }
}
BENCHMARK(BM_NavigationReplaceLikeTraffic)->Unit(benchmark::kMicrosecond);

/// Collecting and baking 100 surfaces (400 m x 400 m) when a scene loads.
void BM_NavigationBakeAtSceneLoad(benchmark::State& state) {
    WalkingScene scene(0);
    for (auto _ : state) {
        scene.navigation.bake(scene.engine);
    }
}
BENCHMARK(BM_NavigationBakeAtSceneLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
