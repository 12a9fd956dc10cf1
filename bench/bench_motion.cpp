// Motion costs per frame: spline movers walking a town loop, animators playing the passenger
// controller, and position tweens, at several counts.
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/motion_types.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/tween.h"
#include "engine/motion/waypoint_path.h"
#include <benchmark/benchmark.h>
#include <memory>

#ifndef BUSGAME_ASSETS_DIR
// Used when the build does not define the directory. The path is relative, so the benchmark must
// then be run from the folder that holds assets.
#define BUSGAME_ASSETS_DIR "assets"
#endif

namespace {

// Sixty of these steps make one second, which the restart interval in BM_TweensFrame relies on.
constexpr double kFrame = 1.0 / 60.0;

// The types are registered before the engine is created, and the registry is declared first so
// that it outlives the engine.
struct MotionWorld {
    eng::Registry registry;
    std::unique_ptr<eng::Engine> engine;
    MotionWorld() {
        eng::registerMotionTypes(registry);
        engine = std::make_unique<eng::Engine>(registry);
    }
};

/// A ring of twelve waypoints around a 200 m block.
eng::WaypointPath* townLoop(eng::Engine& engine) {
    eng::GameObject* p = engine.createObject("Loop");
    for (int i = 0; i < 12; ++i) {
        // Spreads the points evenly over a full turn: i = 0 lands at (100, 0, 0), and i = 3 gives
        // a quarter turn, about (0, 0, 100).
        float a = static_cast<float>(i) / 12.0f * 6.2831853f;
        engine.createObject("W", p)->transform().setLocalPosition(
            {100.0f * std::cos(a), 0, 100.0f * std::sin(a)});
    }
    auto* path = p->addComponent<eng::WaypointPath>();
    path->loop = true;
    return path;
}

void BM_SplineMoversFrame(benchmark::State& state) {
    MotionWorld w;
    eng::WaypointPath* path = townLoop(*w.engine);
    for (int i = 0; i < state.range(0); ++i) {
        auto* m = w.engine->createObject("Car")->addComponent<eng::SplineMover>();
        m->speed = 15.0f;
        m->loopMode = eng::LoopMode::Loop;
        // Spreads the cars over the twelve waypoints, so car 13 starts at waypoint 1. The path is
        // handed over last, when speed, loop mode and start are already set.
        m->startIndex = i % 12;
        m->setPath(path);
    }
    for (auto _ : state) {
        w.engine->runFrame(kFrame);
    }
    // Counts one item per mover per frame, so 1,000 iterations with 100 movers report 100,000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplineMoversFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PassengerAnimatorsFrame(benchmark::State& state) {
    eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, "");
    MotionWorld w;
    for (int i = 0; i < state.range(0); ++i) {
        eng::GameObject* p = w.engine->createObject("Passenger");
        // Five named children per passenger, so 1,000 passengers put 6,000 objects in the engine.
        for (const char* limb : {"Body", "LegL", "LegR", "ArmL", "ArmR"}) {
            w.engine->createObject(limb, p);
        }
        auto* a = p->addComponent<eng::Animator>();
        a->setControllerName("passenger");
        // Set once before timing; the loop itself only runs frames and never touches the
        // controller's inputs again.
        a->setBool("isWalking", true);
        a->setTrigger("MoveState");
    }
    for (auto _ : state) {
        w.engine->runFrame(kFrame);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PassengerAnimatorsFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TweensFrame(benchmark::State& state) {
    MotionWorld w;
    std::vector<eng::GameObject*> panels;
    for (int i = 0; i < state.range(0); ++i) {
        panels.push_back(w.engine->createObject("Panel"));
    }
    int frame = 0;
    for (auto _ : state) {
        // The tweens last 1 s, or 60 frames, so new ones are started on iterations 0, 60, 120 and
        // so on to keep the panels moving. Starting them is not timed.
        if (frame++ % 60 == 0) {
            state.PauseTiming();
            for (eng::GameObject* p : panels) {
                // The counter has already been incremented here, so the x targets are 501, 561,
                // 621 and so on. A changing target leaves each new tween some distance to cover.
                eng::Tween::moveTo(*p, eng::Json{{"x", 500.0 + frame}, {"y", -200.0}, {"time", 1.0}});
            }
            state.ResumeTiming();
        }
        w.engine->runFrame(kFrame);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweensFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
