/*
 * Times four costs of the engine core: per-frame component hooks, resumed routines, handle lookups
 * and scene loading. Each benchmark builds its own engine on the shared test registry. The first
 * three fill a world with as many items as their argument asks for, run one untimed frame, then
 * repeat the measured work and report the time per item. The scene benchmark instead prepares JSON
 * text once and builds a fresh engine for each pass with the clock paused.
 */
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/test_support.h"
#include "engine/scene/scene_manager.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace eng;
using testing_support::testRegistry;
using testing_support::Ticker;

namespace {

// Per-frame cost of components with an every-frame hook; reported per component.
void BM_UpdateTenThousandComponents(benchmark::State& state) {
    Engine engine(testRegistry());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        engine.createObject("T")->addComponent<Ticker>();
    }
    // Run once before timing, so that work done only in a new object's first frame stays out of
    // the result.
    engine.runFrame(0.001);
    for (auto _ : state) {
        engine.runFrame(0.001); // shorter than a physics step: only the frame's phases run
    }
    // A rate divides the count by the elapsed time and kInvert turns that over, giving seconds per
    // component. With 100 iterations of 10,000 components in 0.05 s, the result is 0.05 /
    // 1,000,000, or 50 ns.
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateTenThousandComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Never finishes, so the number of waiting routines stays constant. The co_await is what hands
// control back; without it the loop would hang the frame.
Routine waitForever() {
    for (;;) {
        co_await nextFrame();
    }
}

// Cost of resuming waiting routines: every routine resumes once per frame.
void BM_ResumeTenThousandRoutines(benchmark::State& state) {
    Engine engine(testRegistry());
    const int n = static_cast<int>(state.range(0));
    // One component owns all the routines, so its own hook adds the cost of a single component to
    // each frame, not n of them.
    Component* owner = engine.createObject("Owner")->addComponent<Ticker>();
    for (int i = 0; i < n; ++i) {
        owner->startRoutine(waitForever());
    }
    engine.runFrame(0.001);
    for (auto _ : state) {
        engine.runFrame(0.001);
    }
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumeTenThousandRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Resolving checked handles (ObjectRef and the typed Ref<T>) through the engine that owns them.
void BM_ResolveTenThousandRefs(benchmark::State& state) {
    Engine engine(testRegistry());
    const int n = static_cast<int>(state.range(0));
    std::vector<Ref<Ticker>> refs;
    std::vector<ObjectRef> objects;
    for (int i = 0; i < n; ++i) {
        Ticker* t = engine.createObject("T")->addComponent<Ticker>();
        refs.emplace_back(t);
        objects.emplace_back(&t->gameObject());
    }
    engine.runFrame(0.001);
    for (auto _ : state) {
        // Nothing is destroyed during the loop, so this measures lookups of live objects. Passing
        // the sum to DoNotOptimize stops the compiler from dropping the lookups.
        int found = 0;
        for (int i = 0; i < n; ++i) {
            found += refs[i].get() != nullptr;
            found += objects[i].get() != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    // Times two because each index resolves a Ref and an ObjectRef: 10,000 indices make 20,000
    // lookups per iteration.
    state.counters["ns_per_resolve"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n * 2,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolveTenThousandRefs)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Building a 5,000-object scene from its JSON text (parse, check, create, make live).
void BM_LoadFiveThousandObjectScene(benchmark::State& state) {
    Log::setMinimumLevel(LogLevel::Warning);
    Json doc = {{"format", 1}, {"objects", Json::array()}};
    // Each of the 50 blocks is one parent with 99 children, which gives 50 * 100 = 5,000 objects.
    // Box 3 of block 2 gets position (6, 0, 6), rotation (0, 30, 0) and counter 3.
    for (int block = 0; block < 50; ++block) {
        Json parent = {{"name", "Block" + std::to_string(block)}, {"children", Json::array()}};
        for (int i = 0; i < 99; ++i) {
            parent["children"].push_back(
                {{"name", "Box" + std::to_string(i)},
                 {"position", {i * 2.0, 0.0, block * 3.0}},
                 {"rotation", {0.0, i * 10.0, 0.0}},
                 {"components", {{{"type", "Recorder"}, {"label", "b"}, {"counter", i}}}}});
        }
        doc["objects"].push_back(parent);
    }
    std::string text = doc.dump();
    testing_support::journal().reserve(20000);
    for (auto _ : state) {
        // A new engine and an emptied journal give every load the same starting point, and setting
        // them up is not timed.
        state.PauseTiming();
        Engine engine(testRegistry());
        SceneManager scenes(engine);
        testing_support::journal().clear();
        state.ResumeTiming();
        Json parsed = Json::parse(text);
        LoadError err;
        auto roots = scenes.loader().loadScene(parsed, "bench.json", &err);
        benchmark::DoNotOptimize(roots);
        // Unloading the objects is kept off the clock. The locals of this pass are destroyed after
        // timing resumes, so what is left of their teardown still counts.
        state.PauseTiming();
        engine.unloadSceneObjects();
        state.ResumeTiming();
    }
    // Written out by hand, so it must change together with the block and box loops above.
    state.counters["objects"] = 5000;
}
BENCHMARK(BM_LoadFiveThousandObjectScene)->Unit(benchmark::kMillisecond);

} // namespace
