// Navigation costs: baking the navmeshes of a town block grid, and crowd steps at several crowd sizes.
#include "engine/core/log.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

using eng::NavArea;

constexpr float streetWidth = 12.0f;
constexpr float sidewalkWidth = 3.0f;
constexpr float blockSize = 50.0f;
constexpr float sidewalkHeight = 0.15f;
constexpr int blocksPerSide = 7; // 7 blocks of 50 m with their sidewalks and streets span 488 m

/// Streets at height 0 between blocks ringed by raised sidewalks; the blocks themselves are left empty.
std::vector<eng::NavTriangle> townGrid() {
    std::vector<eng::NavTriangle> out;
    const float period = streetWidth + 2.0f * sidewalkWidth + blockSize;
    const float extent = float(blocksPerSide) * period + streetWidth;
    for (int i = 0; i <= blocksPerSide; ++i) {
        const float s = float(i) * period;
        eng::appendNavRect(out, {s, 0.0f}, {s + streetWidth, extent}, 0.0f, NavArea::Road);
        eng::appendNavRect(out, {0.0f, s}, {extent, s + streetWidth}, 0.0f, NavArea::Road);
    }
    for (int i = 0; i < blocksPerSide; ++i) {
        for (int j = 0; j < blocksPerSide; ++j) {
            const glm::vec2 lo(float(i) * period + streetWidth, float(j) * period + streetWidth);
            const glm::vec2 hi = lo + glm::vec2(2.0f * sidewalkWidth + blockSize);
            const float w = sidewalkWidth;
            eng::appendNavRect(out, lo, {hi.x, lo.y + w}, sidewalkHeight, NavArea::Sidewalk);
            eng::appendNavRect(out, {lo.x, hi.y - w}, hi, sidewalkHeight, NavArea::Sidewalk);
            eng::appendNavRect(out, {lo.x, lo.y + w}, {lo.x + w, hi.y - w}, sidewalkHeight,
                               NavArea::Sidewalk);
            eng::appendNavRect(out, {hi.x - w, lo.y + w}, {hi.x - w + w, hi.y - w}, sidewalkHeight,
                               NavArea::Sidewalk);
        }
    }
    return out;
}

eng::NavBakeSettings pedestrianSettings(int maxAgents) {
    eng::NavBakeSettings s;
    s.maxAgents = maxAgents;
    return s;
}

eng::NavBakeSettings vehicleSettings() {
    eng::NavBakeSettings s;
    s.agentRadius = 1.0f;
    s.cellSize = 0.4f;
    return s;
}

void BM_NavBakeTownGrid(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    const auto town = townGrid();
    const bool roads = state.range(0) != 0;
    for (auto _ : state) {
        eng::RecastNavSystem nav;
        const bool ok = roads ? nav.bake(NavArea::Road, town, vehicleSettings())
                              : nav.bake(NavArea::Sidewalk, town, pedestrianSettings(16));
        if (!ok) {
            state.SkipWithError("bake failed");
            break;
        }
        benchmark::DoNotOptimize(nav);
    }
    state.SetLabel(roads ? "roads" : "sidewalks");
    eng::Log::setConsoleEnabled(true);
}
BENCHMARK(BM_NavBakeTownGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

/// One crowd step of pedestrians on the town's sidewalks; each heads for a point 10-40 m away and is
/// given a new one on arrival.
void BM_NavCrowdUpdate(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    const int agents = int(state.range(0));
    eng::RecastNavSystem nav;
    if (!nav.bake(NavArea::Sidewalk, townGrid(), pedestrianSettings(agents))) {
        state.SkipWithError("bake failed");
        return;
    }
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> anywhere(0.0f, 488.0f);
    std::uniform_real_distribution<float> offset(-40.0f, 40.0f);
    eng::NavAgentParams params;
    params.maxSpeed = 1.5f;
    std::vector<eng::NavAgentId> ids;
    while (int(ids.size()) < agents) {
        if (auto id = nav.addAgent(NavArea::Sidewalk, {anywhere(rng), -100.0f, anywhere(rng)}, params)) {
            ids.push_back(*id);
        }
    }
    auto retarget = [&](eng::NavAgentId id) {
        const glm::vec3 p = *nav.agentPosition(id);
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (nav.setDestination(id, p + glm::vec3(offset(rng), 0.0f, offset(rng)))) {
                return;
            }
        }
    };
    for (auto id : ids) {
        retarget(id);
    }
    constexpr float step = 0.02f;
    for (int i = 0; i < 100; ++i) { // let the first paths be found
        nav.update(step);
    }
    size_t next = 0;
    for (auto _ : state) {
        nav.update(step);
        // A few agents are checked per frame, as a traffic controller would; those that arrived or are
        // stuck at the end of a partial path (the destination was on another block) get a new goal.
        for (int k = 0; k < 8; ++k) {
            const eng::NavAgentId id = ids[next++ % ids.size()];
            if (nav.hasReachedDestination(id) || glm::length(nav.agentVelocity(id)) < 0.05f) {
                retarget(id);
            }
        }
    }
    int moving = 0;
    for (auto id : ids) {
        moving += glm::length(nav.agentVelocity(id)) > 0.1f ? 1 : 0;
    }
    state.counters["moving"] = double(moving) / double(agents);
    state.counters["per_agent"] = benchmark::Counter(
        double(agents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    eng::Log::setConsoleEnabled(true);
}
BENCHMARK(BM_NavCrowdUpdate)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
