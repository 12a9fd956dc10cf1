// Wheel rays as Bullet's GJK convex cast against the engine's plain ray (boxes met where the ray
// enters them): the bus driving across a kerb and up a ramp with each, steps of the two taking turns
// in blocks of ten, and the rays alone, cast down across the kerb's edge, the ramp and the road.
// Prints the CPU time per step and per ray of each and the ratio plain / GJK.
#include "bench_support.h"
#include "engine/bullet/kerb_and_ramp.h"
#include "engine/core/log.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

using RayTest = eng::BulletPhysicsWorld::RayTest;
using physics_test::KerbAndRamp;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_WheelRayGjkVersusPlain(benchmark::State& state) {
    eng::QuietConsole quiet;
    bench::Samples gjkSteps, plainSteps, gjkRays, plainRays;
    // Wheel-length rays (1.2 m down) on a grid over the kerb's edge, the ramp's foot and the road.
    std::vector<glm::vec3> from;
    for (int x = -4; x <= 4; ++x) {
        for (float z = 18.0f; z <= 60.0f; z += 0.5f) {
            from.push_back({float(x), 1.0f + (z > 48.0f ? (z - 48.0f) * 0.12f : 0.0f), z});
        }
    }
    for (auto _ : state) {
        KerbAndRamp gjk(RayTest::GjkConvexCast), plain(RayTest::Plain);
        for (int block = 0; block < KerbAndRamp::kSteps / 10; ++block) {
            for (KerbAndRamp* scene : {&gjk, &plain}) {
                const double start = threadSeconds();
                for (int i = 0; i < 10; ++i) {
                    benchmark::DoNotOptimize(scene->step());
                }
                (scene == &gjk ? gjkSteps : plainSteps).add((threadSeconds() - start) / 10);
            }
        }
        for (KerbAndRamp* scene : {&gjk, &plain}) {
            const double start = threadSeconds();
            for (const glm::vec3& f : from) {
                benchmark::DoNotOptimize(scene->world.raycast(f, f - glm::vec3(0, 1.2f, 0)));
            }
            (scene == &gjk ? gjkRays : plainRays).add((threadSeconds() - start) / double(from.size()));
        }
    }
    gjkSteps.report(state, "gjk_step_us", 1e6);
    plainSteps.report(state, "plain_step_us", 1e6);
    state.counters["gjk_ray_us"] = gjkRays.stats().percentile(50) * 1e6;
    state.counters["plain_ray_us"] = plainRays.stats().percentile(50) * 1e6;
    state.counters["ratio_step"] = plainSteps.stats().percentile(50) / gjkSteps.stats().percentile(50);
    state.counters["ratio_ray"] = plainRays.stats().percentile(50) / gjkRays.stats().percentile(50);
}
BENCHMARK(BM_WheelRayGjkVersusPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
