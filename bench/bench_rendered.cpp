// Rendered runs of level 0 on Mesa's software renderer at 1280 x 720, the program itself pinned to
// one core: offscreen (SDL's offscreen driver, a fixed 60 Hz step) and in a window under Xvfb (the
// real clock) when xvfb-run is installed. Each run ends at a screenshot and prints its --stats line:
// frame-time percentiles of the level's frames, whole and the program's own part (simulation and
// draw list), render submit and present, and the peak resident memory. Goal: under 200 MB resident.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// The --stats line of one rendered run, or null when the run failed.
nlohmann::json renderedRun(bool windowed, double seconds, int cpu) {
    const std::string tag = std::to_string(::getpid());
    const fs::path dir = fs::temp_directory_path() / ("busgame-bench-rendered-" + tag);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string program = std::string("taskset -c ") + std::to_string(cpu) + " " + BUSGAME_BINARY +
                                " --data-dir " + (dir / "data").string() +
                                " --autoplay 0 --stats --screenshot " + (dir / "shot.png").string() +
                                " --at " + std::to_string(seconds);
    const std::string command =
        (windowed ? "xvfb-run -a -s '-screen 0 1280x720x24' " + program : "env -u DISPLAY " + program) +
        " > " + (dir / "out.jsonl").string() + " 2> /dev/null";
    nlohmann::json stats;
    if (std::system(command.c_str()) == 0) {
        std::ifstream lines(dir / "out.jsonl");
        for (std::string line; std::getline(lines, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.value("type", "") == "stats") {
                stats = j;
            }
        }
    }
    fs::remove_all(dir);
    return stats;
}

void reportRuns(benchmark::State& state, bool windowed, double seconds) {
    const int cpu = std::max(0, sched_getcpu());
    eng::SampleStats peak;
    nlohmann::json last;
    for (auto _ : state) {
        const nlohmann::json stats = renderedRun(windowed, seconds, cpu);
        if (stats.is_null()) {
            state.SkipWithError("the rendered run failed");
            return;
        }
        state.SetIterationTime(stats["frame_ms"]["p50"].get<double>() * 1e-3);
        peak.add(stats["peak_rss_mb"].get<double>());
        last = stats;
    }
    // The frames of the town: the level's scene, not the menus before it.
    const nlohmann::json& level = last["scenes"]["Gameplay"];
    if (!level.is_object()) {
        state.SkipWithError("the run never reached the level");
        return;
    }
    for (const char* part : {"frame_ms", "own_ms", "simulation_ms", "render_submit_ms", "present_ms"}) {
        const std::string name = std::string(part).substr(0, std::string(part).size() - 3);
        state.counters[name + "_p50_ms"] = level[part]["p50"].get<double>();
        state.counters[name + "_p99_ms"] = level[part]["p99"].get<double>();
    }
    state.counters["frames"] = level["frames"].get<double>();
    state.counters["peak_MB_max"] = peak.max();
}

void BM_RenderedLevelOffscreen(benchmark::State& state) {
    reportRuns(state, false, 30.0);
}
BENCHMARK(BM_RenderedLevelOffscreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderedLevelWindowed(benchmark::State& state) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        state.SkipWithError("xvfb-run is not installed");
        return;
    }
    reportRuns(state, true, 20.0);
}
BENCHMARK(BM_RenderedLevelWindowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
