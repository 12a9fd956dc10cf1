// Frames that have something in flight on another thread: an ad answer that has not arrived yet, and
// a scene parsed in the background. Neither may make a real-time frame (a window's) wait.
#include "engine/ads/ad_sandbox.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/engine_types.h"
#include "engine/scene/scene_manager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace eng;

namespace {

Registry& engineRegistry() {
    static Registry r = [] {
        Registry reg;
        registerEngineTypes(reg);
        return reg;
    }();
    return r;
}

// One frame while the ad sandbox's worker holds an answer that is not due yet (range 1), and the
// same frame with nothing in flight (range 0).
void BM_FrameWithPendingAdAnswer(benchmark::State& state) {
    QuietConsole quiet;
    Engine engine(engineRegistry());
    engine.time().setRealTime(true); // as in a window
    AdSandboxSettings settings;
    settings.delivery = AdDelivery::Thread;
    settings.admob.latencySeconds = 1e9;
    std::shared_ptr<AdSandbox> sandbox = AdSandbox::install(engine, settings);
    AdSandbox& ads = *sandbox;
    if (state.range(0) > 0) {
        ads.post(settings.admob, [] {});
    }
    engine.runFrame(1.0 / 60.0);
    for (auto _ : state) {
        engine.runFrame(1.0 / 60.0);
    }
    state.counters["pending"] = static_cast<double>(ads.pendingAnswers());
}
BENCHMARK(BM_FrameWithPendingAdAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A scene whose file is slow to parse (a 40 MB comment) and quick to build, loaded in the
// background with frames of 0.25 s. Timed: the longest frame until the scene is live (the one that
// makes it live included: building its single object is quick), which is what a player sees as a
// stall of the loading screen.
void BM_LongestFrameWhileASceneLoadsInTheBackground(benchmark::State& state) {
    QuietConsole quiet;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("busgame-bench-load-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    {
        // One long text: slow to read and parse, quick to build and to free.
        Json doc = {
            {"format", 1}, {"comment", std::string(40u << 20, 'x')}, {"objects", {{{"name", "Loaded"}}}}};
        std::ofstream(dir / "scenes" / "big.json") << doc.dump();
    }
    const std::string oldAssets = Assets::assetsDir();
    const std::string oldGenerated = Assets::generatedDir();
    Assets::setDirectories(dir.string(), dir.string());
    double longestMs = 0;
    int frames = 0;
    for (auto _ : state) {
        Engine engine(engineRegistry());
        engine.time().setRealTime(true); // as in a window
        SceneManager scenes(engine);
        scenes.setBuildTable({{0, "Big", "big.json"}});
        auto load = scenes.loadSceneAsync(0);
        double longest = 0;
        while (scenes.current().name != "Big") {
            auto start = std::chrono::steady_clock::now();
            engine.runFrame(0.25);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            ++frames;
        }
        state.SetIterationTime(longest);
        longestMs = std::max(longestMs, longest * 1000.0);
    }
    Assets::setDirectories(oldAssets, oldGenerated);
    fs::remove_all(dir);
    state.counters["frames_per_load"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = longestMs;
}
BENCHMARK(BM_LongestFrameWhileASceneLoadsInTheBackground)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
