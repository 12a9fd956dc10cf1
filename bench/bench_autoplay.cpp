// Whole levels driven by the autopilot, headless on one core: simulated seconds per wall second and
// the peak memory of the run. Each run is a forked child that runs the program from its command
// line, so every run starts from a fresh process state and its memory is measured alone.
#include "app/program.h"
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

struct LevelRun {
    bool completed = false;
    double simulatedSeconds = 0.0;
    double wallSeconds = 0.0;
    double peakMegabytes = 0.0;
};

LevelRun runLevel(int level, int cpu) {
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(level);
    const fs::path data = fs::temp_directory_path() / ("busgame-bench-autoplay-" + tag);
    const fs::path out = fs::temp_directory_path() / ("busgame-bench-autoplay-" + tag + ".jsonl");
    fs::remove_all(data);
    LevelRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        bench::pinToCpu(cpu);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nullFd = open("/dev/null", O_WRONLY);
        dup2(outFd, STDOUT_FILENO);
        dup2(nullFd, STDERR_FILENO);
        std::vector<std::string> args{
            "busgame", "--headless", "--fps",       "30",         "--seed",
            "7",       "--data-dir", data.string(), "--autoplay", std::to_string(level)};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int code = app::runProgram(static_cast<int>(args.size()), argv.data());
        std::cout.flush();
        std::fflush(stdout);
        _exit(code);
    }
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::ifstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("type", "") == "autoplay" && j.value("event", "") == "level_end") {
            run.completed = j.value("result", "") == "completed";
            run.simulatedSeconds = j.value("clock", 0.0);
        }
    }
    run.completed = run.completed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    fs::remove(out);
    fs::remove_all(data);
    return run;
}

void BM_AutoplayLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int cpu = std::max(0, sched_getcpu());
    double simulated = 0.0, wall = 0.0, peak = 0.0;
    for (auto _ : state) {
        const LevelRun run = runLevel(level, cpu);
        if (!run.completed) {
            state.SkipWithError("the autopilot did not complete the level");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        simulated += run.simulatedSeconds;
        wall += run.wallSeconds;
        peak = std::max(peak, run.peakMegabytes);
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["sim_per_wall"] = wall > 0 ? simulated / wall : 0.0;
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(BM_AutoplayLevel)->DenseRange(0, 9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
