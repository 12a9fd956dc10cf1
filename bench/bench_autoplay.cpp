// Whole levels driven by the autopilot, headless on one core: simulated seconds per wall second and
// the peak memory of the run, with the level's pedestrians and traffic and without them (the town as
// it was before traffic, --no-traffic). Each run is the program itself in a fresh process, from its
// start to its end, so its memory is measured alone.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The defaults describe a failed run: when the fork fails, runLevel returns them untouched, and
// completed being false stops the benchmark.
struct LevelRun {
    bool completed = false;
    double simulatedSeconds = 0.0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double peakMegabytes = 0.0;
    double frameP50Ms = 0.0; ///< of the level's frames
    double frameP99Ms = 0.0;
};

// Forks, executes the game in the child, blocks until it ends, then reads the result from the JSON
// lines the child wrote to its standard output.
LevelRun runLevel(int level, bool traffic, int cpu) {
    // Process id, level and mode keep runs apart: process 4242 on level 3 without traffic gets
    // "4242-3-quiet". Iterations of one benchmark share the tag, so the files are removed after
    // each run.
    const std::string tag =
        std::to_string(::getpid()) + "-" + std::to_string(level) + (traffic ? "" : "-quiet");
    const fs::path data = fs::temp_directory_path() / ("busgame-bench-autoplay-" + tag);
    const fs::path out = fs::temp_directory_path() / ("busgame-bench-autoplay-" + tag + ".jsonl");
    fs::remove_all(data);
    // Made before the fork: the child only executes the program.
    const std::string levelArg = std::to_string(level);
    // The entries are borrowed pointers into data and levelArg, so both must stay alive and
    // unchanged until execv. The seed and frame rate are the same for every run.
    std::vector<const char*> args{
        BUSGAME_BINARY, "--headless", "--fps",          "30",     "--seed", "7", "--data-dir",
        data.c_str(),   "--autoplay", levelArg.c_str(), "--stats"};
    if (!traffic) {
        args.push_back("--no-traffic");
    }
    args.push_back(nullptr);
    LevelRun run;
    // Taken before the fork, so the wall time includes process creation and program start.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Done before execv because CPU affinity carries over to the executed program.
        bench::pinToCpu(cpu);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_WRONLY);
        dup2(outFd, STDOUT_FILENO);
        dup2(nullFd, STDERR_FILENO);
        execv(BUSGAME_BINARY, const_cast<char* const*>(args.data()));
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and status 127 makes the run count as not completed.
        _exit(127);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child; the total over all children would keep the
    // largest peak of earlier runs.
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in kilobytes: 204800 becomes 200 MB.
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = bench::seconds(usage.ru_utime) + bench::seconds(usage.ru_stime);
    std::ifstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a line that is not JSON yields a discarded value and is skipped.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("type", "") == "stats" && j["scenes"].contains("Gameplay")) {
            run.frameP50Ms = j["scenes"]["Gameplay"]["frame_ms"]["p50"].get<double>();
            run.frameP99Ms = j["scenes"]["Gameplay"]["frame_ms"]["p99"].get<double>();
        }
        if (!j.is_discarded() && j.value("type", "") == "autoplay" && j.value("event", "") == "level_end") {
            run.completed = j.value("result", "") == "completed";
            run.simulatedSeconds = j.value("clock", 0.0);
        }
    }
    // A reported completion counts only if the process also exited normally with status 0.
    run.completed = run.completed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    fs::remove(out);
    fs::remove_all(data);
    return run;
}

void BM_AutoplayLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const bool traffic = state.range(1) != 0;
    // sched_getcpu returns -1 on failure, which becomes CPU 0. All iterations then use this same
    // CPU.
    const int cpu = std::max(0, sched_getcpu());
    double simulated = 0.0, peak = 0.0;
    eng::SampleStats wall, cpuTime, frameP50, frameP99;
    for (auto _ : state) {
        const LevelRun run = runLevel(level, traffic, cpu);
        if (!run.completed) {
            state.SkipWithError("the autopilot did not complete the level");
            return;
        }
        // Manual time is the child's wall time, so parsing its output and deleting its files are
        // not counted.
        state.SetIterationTime(run.wallSeconds);
        simulated = run.simulatedSeconds;
        wall.add(run.wallSeconds);
        cpuTime.add(run.cpuSeconds);
        frameP50.add(run.frameP50Ms);
        frameP99.add(run.frameP99Ms);
        peak = std::max(peak, run.peakMegabytes);
    }
    // Medians: a busy machine slows single runs, not the typical one.
    state.counters["simulated_s"] = simulated;
    state.counters["wall_ms_median"] = wall.percentile(50) * 1e3;
    state.counters["cpu_ms_median"] = cpuTime.percentile(50) * 1e3;
    // The floor avoids a division by zero. 300 simulated seconds at a median of 1.5 wall seconds
    // give 200.
    state.counters["sim_per_wall"] = simulated / std::max(wall.percentile(50), 1e-9);
    state.counters["sim_per_cpu"] = simulated / std::max(cpuTime.percentile(50), 1e-9);
    state.counters["peak_MB"] = peak;
    state.counters["frame_p50_ms"] = frameP50.percentile(50);
    // The median of the runs' own 99th percentiles, not a percentile over all their frames pooled.
    state.counters["frame_p99_ms"] = frameP99.percentile(50);
}

} // namespace

// Ten levels with and without traffic make 20 benchmarks of three processes each, so every median
// rests on three samples.
BENCHMARK(BM_AutoplayLevel)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->ArgNames({"level", "traffic"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
