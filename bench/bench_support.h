#pragma once
// Shared by the benchmarks: the game's types, percentiles of per-iteration figures as counters, CPU
// clocks and pinning.
#include "app/program.h"
#include "engine/core/sample_stats.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/time.h>

namespace bench {

/// The engine's and the game's component types, as the program registers them.
inline eng::Registry& gameRegistry() {
    return app::programRegistry();
}

/// Keeps the calling process (a forked run) on one core.
inline void pinToCpu(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

/// Per-iteration figures of a benchmark, reported as NAME_p50, NAME_p99 and NAME_max counters.
class Samples {
public:
    void add(double value) { m_stats.add(value); }
    const eng::SampleStats& stats() const { return m_stats; }
    /// `scale` turns the figures into the counters' unit (1e3 for seconds to milliseconds).
    void report(benchmark::State& state, const std::string& name, double scale) const {
        if (m_stats.empty()) {
            return;
        }
        state.counters[name + "_p50"] = m_stats.percentile(50) * scale;
        state.counters[name + "_p99"] = m_stats.percentile(99) * scale;
        state.counters[name + "_max"] = m_stats.max() * scale;
    }

private:
    eng::SampleStats m_stats;
};

/// Times each iteration of a benchmark loop (wall clock) for its percentiles.
class IterationTimer {
public:
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop() {
        m_samples.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    }
    void report(benchmark::State& state, const std::string& name = "us", double scale = 1e6) const {
        m_samples.report(state, name, scale);
    }

private:
    std::chrono::steady_clock::time_point m_start;
    Samples m_samples;
};

/// CPU time of the whole process (every thread), in seconds.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

} // namespace bench
