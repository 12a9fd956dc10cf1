// Traffic timings, headless on one core: a frame of the gameplay scene as shipped with its traffic
// (the pedestrian and vehicle pools and the level's path-following vehicles, their navigation,
// triggers and movers) and the same frame with the traffic switched off, so that the difference is
// what the traffic costs; and a stress scene of 1,000 pedestrians and 200 vehicles round the bus in
// the town.
#include "engine/ads/ad_sandbox.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/engine_types.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/game_types.h"
#include "game/state/game_contants.h"
#include "game/traffic/my_traffic_controller.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/pedestrian_walker.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_car_driver.h"
#include "game/traffic/traffic_lanes.h"
#include "game/traffic/vehicle_with_path_mover.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kFrame = 1.0 / 60.0;

eng::Registry& gameRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

/// An engine with Bullet physics and Recast navigation on the game's real assets.
struct TrafficWorld {
    eng::MemoryPreferences prefs;
    eng::AppServices app;
    eng::RecastNavSystem recast;
    eng::BulletPhysicsWorld world;
    eng::BulletVehicleSim sim{world};
    eng::PhysicsSystem physics{&world, &sim};
    eng::NavigationSystem navigation{&recast};
    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<eng::AdSandbox> ads;
    std::unique_ptr<eng::SceneManager> scenes;

    TrafficWorld() {
        eng::Log::setConsoleEnabled(false);
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(gameRegistry(), 7);
        engine->setPrefs(&prefs);
        engine->setApp(&app);
        ads = eng::AdSandbox::install(*engine, eng::AdSandbox::configuredSettings(*engine));
        engine->addSystem(&navigation);
        engine->addSystem(&physics);
        scenes = std::make_unique<eng::SceneManager>(*engine);
        scenes->loadBuildTable(nullptr);
    }
    ~TrafficWorld() {
        engine->unloadSceneObjects();
        engine->removeSystem(&physics);
        engine->removeSystem(&navigation);
        ads.reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->runFrame(kFrame);
        }
    }
    int count(const char* tag) const { return static_cast<int>(engine->findAllWithTag(tag).size()); }
};

/// The gameplay scene of a level, after 20 s of its traffic settling in (the bus standing at its
/// start); range(1) = 0 switches the traffic off.
void BM_GameplayFrameWithTraffic(benchmark::State& state) {
    TrafficWorld w;
    game::GameContants::currentLevel = static_cast<int>(state.range(0));
    game::GameContants::currentScene = 1;
    if (!w.scenes->loadSceneNow(1)) {
        state.SkipWithError("the gameplay scene did not load");
        return;
    }
    w.frames(60); // the level is put into the scene once it has loaded
    if (state.range(1) == 0) {
        // The pools and the level's path-following vehicles, as --no-traffic switches them off.
        std::vector<eng::GameObject*> traffic;
        w.engine->forEachObject([&](eng::GameObject& o) {
            if (o.getComponent<game::MyTrafficController>() ||
                o.getComponent<game::MyVehicleTrafficController>() ||
                o.getComponent<game::VehicleWithPathMover>()) {
                traffic.push_back(&o);
            }
        });
        for (eng::GameObject* o : traffic) {
            o->setActive(false);
        }
    }
    w.frames(19 * 60);
    for (auto _ : state) {
        w.engine->runFrame(kFrame);
    }
    state.counters["pedestrians"] = w.count("Pedestrian");
    int moving = 0;
    w.engine->forEachObject([&](eng::GameObject& o) {
        if (o.activeInHierarchy() &&
            (o.getComponent<game::TrafficCarDriver>() || o.getComponent<game::VehicleWithPathMover>())) {
            ++moving;
        }
    });
    state.counters["vehicles"] = moving;
}
BENCHMARK(BM_GameplayFrameWithTraffic)
    ->ArgNames({"level", "traffic"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({9, 1})
    ->Args({9, 0})
    ->Unit(benchmark::kMicrosecond);

/// 1,000 pedestrians and 200 cars, vans and taxis of the game's own templates, recycled round a bus
/// standing at the middle of the town, with the navmeshes, drivers, walkers and markers of the game.
void BM_TrafficStressFrame(benchmark::State& state) {
    TrafficWorld w;
    eng::SceneManager& scenes = *w.scenes;
    scenes.instantiate("town");
    eng::GameObject* bus = scenes.instantiate("city_bus", {-3, 0.3f, -20});
    bus->setTag("Player");
    // The view of the game: a camera a little behind and above the bus, looking its way.
    eng::GameObject* camera = w.engine->createObject("Main Camera");
    camera->setTag("MainCamera");
    camera->transform().setPosition(bus->transform().position() + glm::vec3(0, 4, -9));
    w.navigation.bake(*w.engine);

    eng::GameObject* people = w.engine->createObject("PedestrianTraffic");
    eng::GameObject* cars = w.engine->createObject("VehicleTraffic");
    for (int i = 0; i < 1000; ++i) {
        scenes.instantiate("pedestrian", {0, -100, -3000}, glm::quat(1, 0, 0, 0), people);
    }
    static const char* kinds[] = {"car_body", "van_body", "taxi_body"};
    for (int i = 0; i < 200; ++i) {
        eng::GameObject* car = w.engine->createObject("Car" + std::to_string(i), cars);
        car->transform().setPosition({0, -100, -3000});
        car->addComponent<eng::Rigidbody>()->setKinematic(true);
        auto* agent = car->addComponent<eng::NavAgent>();
        agent->setEnabled(false);
        agent->area = eng::NavArea::Road;
        agent->radius = 1.0f;
        agent->speed = 10.0f;
        agent->acceleration = 5.0f;
        agent->stoppingDistance = 2.0f;
        agent->angularSpeed = 160.0f;
        agent->setEnabled(true);
        w.engine->createObject("Ahead", car)->transform().setLocalPosition({0, 0, 18});
        eng::GameObject* body = scenes.instantiate(kinds[i % 3], {}, glm::quat(1, 0, 0, 0), car);
        auto* driver = car->addComponent<game::TrafficCarDriver>();
        for (const char* wheel : {"Wheels/FL", "Wheels/FR", "Wheels/RL", "Wheels/RR"}) {
            driver->wheels.emplace_back(body->findChild(wheel));
        }
    }
    auto* walkers = people->addComponent<game::MyTrafficController>();
    walkers->currentVehicle = bus;
    walkers->distanceBWFootPathTrafficAndVehicle = 110.0f;
    walkers->DelayForFootPathTraffic = 1.0f;
    walkers->tempDelay = 0.0; // fill the streets at once
    people->addComponent<game::RoadHazards>();
    auto* drivers = cars->addComponent<game::MyVehicleTrafficController>();
    drivers->currentVehicle = bus;
    drivers->distanceBWFootPathTrafficAndVehicle = 110.0f;
    drivers->DelayForFootPathTraffic = 1.0f;
    drivers->tempDelay = 0.0;
    cars->addComponent<game::TrafficLanes>();
    cars->addComponent<game::RoadHazards>();
    w.frames(60 * 60); // a minute for the passes to put nearly everybody on the navmesh
    int placedPeople = 0, placedCars = 0;
    w.engine->forEachObject([&](eng::GameObject& o) {
        if (auto* a = o.getComponent<eng::NavAgent>(); a && a->isOnNavMesh()) {
            (a->area == eng::NavArea::Road ? placedCars : placedPeople) += 1;
        }
    });
    for (auto _ : state) {
        w.engine->runFrame(kFrame);
    }
    state.counters["pedestrians_on_navmesh"] = placedPeople;
    state.counters["vehicles_on_navmesh"] = placedCars;
}
BENCHMARK(BM_TrafficStressFrame)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace
