// The engine's navigation against Detour's crowd directly: walkers on a 400 m x 400 m sidewalk,
// each sent to a new random point once it arrives. The engine's side is NavAgent components on
// objects, moved by the navigation system's physics step (crowd update, speeds, arrival, facing);
// the bare side is a dtCrowd on the same navmesh (loaded from the engine's bake) with the agents,
// avoidance and filter the engine sets up. Steps of the two alternate; the ratio of their median
// step times is printed.
#include "bench_support.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/navigation_types.h"
#include "engine/navigation/recast/nav_mesh_data.h"
#include "engine/navigation/recast/recast_nav_system.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 0.02f;
constexpr float kSize = 400.0f;
constexpr float kArrival = 0.05f; // a NavAgent's arrival distance without a stopping distance

// Built on the first call and kept for the life of the program, so the engine can refer to it
// without owning it.
eng::Registry& navRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerNavigationTypes(r);
        return r;
    }();
    return registry;
}

/// Random destinations inside the square, the same sequence for both sides.
struct Targets {
    // The fixed seed makes runs repeatable. Each side owns its own generator, so draws on one side
    // do not shift the other's sequence. The 5 m margin keeps points between 5 and 395 on both
    // axes.
    std::mt19937 rng{7};
    std::uniform_real_distribution<float> spot{5.0f, kSize - 5.0f};
    // Braced initialisation evaluates left to right, so x is always drawn before z.
    glm::vec3 next() { return {spot(rng), 0.0f, spot(rng)}; }
};

struct EngineWalkers {
    explicit EngineWalkers(int agents) {
        engine.addSystem(&navigation);
        // A 10 by 10 grid of 40 m squares centred at 20, 60, ... 380 covers 0 to 400 on both axes
        // without gaps.
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                auto* s = engine.createObject("Ground")->addComponent<eng::NavSurface>();
                s->transform().setPosition({float(i) * 40.0f + 20.0f, 0.0f, float(j) * 40.0f + 20.0f});
                s->size = {40.0f, 40.0f};
            }
        }
        engine.notifySceneLoaded();
        for (int i = 0; i < agents; ++i) {
            eng::GameObject* o = engine.createObject("Walker" + std::to_string(i));
            // Each walker takes two draws, its start and then its first destination. BareWalkers
            // draws in the same order, so walker i begins with the same pair on both sides.
            o->transform().setPosition(targets.next());
            auto* a = o->addComponent<eng::NavAgent>();
            a->setDestination(targets.next());
            walkers.push_back(a);
        }
    }
    // The destructor body runs before any member is destroyed, so the objects are unloaded while
    // the engine and the navigation system still exist.
    ~EngineWalkers() { engine.unloadSceneObjects(); }
    // Out of line, as the bare side's, so that a profile (callgrind --toggle-collect) shows each.
    [[gnu::noinline]] void step() {
        engine.runFrame(kStep);
        for (eng::NavAgent* a : walkers) {
            // Having no path is taken as having arrived. The new destination is set after the
            // frame, so it takes effect in the next one.
            if (!a->hasPath()) {
                a->setDestination(targets.next());
            }
        }
    }

    // Declaration order matters: navigation points to recast, and the engine uses navigation, so
    // they are destroyed in the reverse order, engine first.
    eng::RecastNavSystem recast;
    eng::NavigationSystem navigation{&recast};
    eng::Engine engine{navRegistry()};
    std::vector<eng::NavAgent*> walkers;
    Targets targets;
};

struct BareWalkers {
    BareWalkers(std::span<const uint8_t> navMesh, int agents) {
        // The mesh must be loaded first, since the query and the crowd both keep a raw pointer to
        // it.
        mesh = eng::loadTiledNavMesh(navMesh, "sidewalk");
        query->init(mesh.get(), 2048);
        // Room for 1024 agents with a radius of up to 0.8 m; the largest benchmark uses 300 agents
        // of 0.4 m.
        crowd->init(1024, 0.8f, mesh.get());
        filter.setIncludeFlags(eng::navPolyFlagWalk);
        // The crowd plans paths with its own filter, separate from the one used by nearest(). Both
        // need the same flags, or targets could be snapped to polygons the crowd may not walk on.
        crowd->getEditableFilter(0)->setIncludeFlags(eng::navPolyFlagWalk);
        // Copies the preset in slot 0, changes four values and writes it back, keeping Detour's
        // defaults for the rest.
        dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(0);
        avoidance.velBias = 0.5f;
        avoidance.adaptiveDivs = 5;
        avoidance.adaptiveRings = 2;
        avoidance.adaptiveDepth = 2;
        crowd->setObstacleAvoidanceParams(0, &avoidance);
        // Zeroing the parameters also selects avoidance preset 0 and filter 0, the two configured
        // above.
        dtCrowdAgentParams ap{};
        ap.radius = 0.4f;
        ap.height = 2.0f;
        ap.maxAcceleration = 8.0f;
        ap.maxSpeed = 3.5f;
        // The ranges scale with the radius: 0.4 m gives 4.8 m for neighbours and 12 m for path
        // optimisation.
        ap.collisionQueryRange = ap.radius * 12.0f;
        ap.pathOptimizationRange = ap.radius * 30.0f;
        ap.separationWeight = 2.0f;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                         DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        for (int i = 0; i < agents; ++i) {
            const glm::vec3 start = nearest(targets.next());
            agentIds.push_back(crowd->addAgent(&start.x, &ap));
            // agentIds and destinations are parallel: step() relies on entry i of both belonging
            // to the same walker.
            destinations.push_back(send(agentIds.back(), targets.next()));
        }
    }
    // The crowd and the query go before the mesh they point to.
    ~BareWalkers() {
        crowd.reset();
        query.reset();
    }
    // Snaps a point to the navmesh, searching 5 m to each side and 150 m up and down. If no
    // polygon is found, the point comes back as given and the reference is 0.
    glm::vec3 nearest(const glm::vec3& p, dtPolyRef* ref = nullptr) const {
        const float extents[3] = {5.0f, 150.0f, 5.0f};
        dtPolyRef found = 0;
        glm::vec3 out(p);
        query->findNearestPoly(&p.x, extents, &filter, &found, &out.x);
        if (ref) {
            *ref = found;
        }
        return out;
    }
    // Returns the snapped point rather than the requested one, because step() measures arrival
    // against the place the agent can actually reach.
    glm::vec3 send(int agent, const glm::vec3& target) {
        dtPolyRef ref = 0;
        const glm::vec3 point = nearest(target, &ref);
        crowd->requestMoveTarget(agent, ref, &point.x);
        return point;
    }
    [[gnu::noinline]] void step() {
        crowd->update(kStep, nullptr);
        for (size_t i = 0; i < agentIds.size(); ++i) {
            const float* p = crowd->getAgent(agentIds[i])->npos;
            // Arrival is judged on the ground plane only, so a height difference between agent and
            // target does not keep a walker from arriving.
            if (glm::length(glm::vec2(p[0] - destinations[i].x, p[2] - destinations[i].z)) <= kArrival) {
                destinations[i] = send(agentIds[i], targets.next());
            }
        }
    }

    struct QueryDeleter {
        // Objects from Detour's allocation functions must go back through its matching free
        // functions, not delete.
        void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    };
    struct CrowdDeleter {
        void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
    };
    eng::NavMeshPtr mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query{dtAllocNavMeshQuery()};
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd{dtAllocCrowd()};
    dtQueryFilter filter;
    std::vector<int> agentIds;
    std::vector<glm::vec3> destinations;
    Targets targets;
};

// Measures wall time on a steady clock, so clock adjustments do not disturb it, but time taken by
// other programs counts.
template <typename F>
double secondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NavigationVersusBareDetourCrowd(benchmark::State& state) {
    eng::Log::setMinimumLevel(eng::LogLevel::Warning);
    const int agents = int(state.range(0));
    EngineWalkers project(agents);
    // Needs the engine side built first, because its navmesh comes from there.
    BareWalkers bare(project.recast.saveNavMesh(eng::NavArea::Sidewalk), agents);
    // 100 steps of 0.02 s are two simulated seconds, left out of the samples.
    for (int i = 0; i < 100; ++i) { // the first paths are found
        project.step();
        bare.step();
    }
    bench::Samples projectSteps, bareSteps;
    for (auto _ : state) {
        // The benchmark's own time covers both sides together; the separate figures are in the
        // counters.
        projectSteps.add(secondsOf([&] { project.step(); }));
        bareSteps.add(secondsOf([&] { bare.step(); }));
    }
    projectSteps.report(state, "project_us", 1e6);
    bareSteps.report(state, "bare_us", 1e6);
    // Medians keep single slow steps from moving the ratio: 210 us against 200 us gives 1.05.
    state.counters["ratio"] = projectSteps.stats().percentile(50) / bareSteps.stats().percentile(50);
    eng::Log::setMinimumLevel(eng::LogLevel::Info);
}
BENCHMARK(BM_NavigationVersusBareDetourCrowd)
    ->ArgName("agents")
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace
