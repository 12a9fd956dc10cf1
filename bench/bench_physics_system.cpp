// The physics system's share of a frame in a town-sized scene: 2,000 static box colliders (houses,
// kerbs) under a few parent objects on both sides of an open square, 10 trigger zones, 50 dynamic crates and
// the test vehicle driving in a circle with its four child colliders. One physics step per frame (0.02 s
// frames). Goals: the whole step with Bullet well under 2 ms; the system's own work (pose sync and trigger
// dispatch, measured on the null world) well under 0.3 ms.
#include "engine/audio/audio_types.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/ui_types.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "engine/vehicle/vehicle_types.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

eng::Registry& benchRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerAudioTypes(reg);
        eng::registerUiTypes(reg);
        eng::registerPhysicsTypes(reg);
        eng::registerVehicleTypes(reg);
        return reg;
    }();
    return r;
}

struct TownScene {
    explicit TownScene(bool bullet) {
        eng::Log::setConsoleEnabled(false);
        eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
        if (bullet) {
            world = std::make_unique<eng::BulletPhysicsWorld>();
            sim = std::make_unique<eng::BulletVehicleSim>(static_cast<eng::BulletPhysicsWorld&>(*world));
        }
        physics = std::make_unique<eng::PhysicsSystem>(world.get(), sim.get());
        engine.addSystem(physics.get());

        box(engine.createObject("Ground"), {0, -1, 0}, {800, 2, 800});
        for (int block = 0; block < 20; ++block) {
            eng::GameObject* parent = engine.createObject("Block");
            parent->transform().setPosition(
                {block < 10 ? -450.0f + 30.0f * block : 180.0f + 30.0f * (block - 10), 0, 0});
            for (int i = 0; i < 100; ++i) {
                box(engine.createObject("House", parent), {0, 3, -300.0f + 6.0f * i}, {4, 6, 4});
            }
        }
        for (int i = 0; i < 10; ++i) {
            box(engine.createObject("Zone"), {-40.0f + 10.0f * i, 1.5f, 20}, {6, 3, 6})->setTrigger(true);
        }
        for (int i = 0; i < 50; ++i) {
            eng::GameObject* crate = engine.createObject("Crate");
            box(crate, {-20.0f + 4.0f * (i % 10), 0.5f, 60.0f + 4.0f * (i / 10)}, {1, 1, 1});
            crate->addComponent<eng::Rigidbody>()->setMass(20);
        }

        eng::GameObject* bus = engine.createObject("Bus");
        bus->transform().setPosition({30, 0.2f, 0});
        bus->addComponent<eng::Rigidbody>()->setMass(11000);
        eng::GameObject* body = engine.createObject("Body", bus);
        const glm::vec3 centres[] = {
            {0.625f, 1.8f, 3}, {-0.625f, 1.8f, 3}, {0.625f, 1.8f, -3}, {-0.625f, 1.8f, -3}};
        for (const glm::vec3& c : centres) {
            eng::GameObject* part = engine.createObject("Part", body);
            part->setTag("Vehicle");
            box(part, c, {1.25f, 2.9f, 6});
        }
        vehicle = bus->addComponent<eng::DrivableVehicle>();
        vehicle->StartEngine();
        vehicle->setScriptedInput(0.6f, 1.0f, 0.0f); // full lock: a circle of at most 28 m
        for (int i = 0; i < 100; ++i) {
            engine.runFrame(0.02);
        }
    }

    eng::BoxCollider* box(eng::GameObject* o, glm::vec3 position, glm::vec3 size) {
        o->transform().setLocalPosition(position);
        auto* c = o->addComponent<eng::BoxCollider>();
        c->size = size;
        return c;
    }

    std::unique_ptr<eng::PhysicsWorld> world;
    std::unique_ptr<eng::VehicleSim> sim;
    std::unique_ptr<eng::PhysicsSystem> physics;
    eng::Engine engine{benchRegistry()};
    eng::DrivableVehicle* vehicle = nullptr;
};

void BM_PhysicsSystemTownFrame(benchmark::State& state) {
    auto scene = std::make_unique<TownScene>(true);
    for (auto _ : state) {
        scene->engine.runFrame(0.02);
    }
    state.counters["colliders"] = double(scene->physics->colliderCount());
    state.counters["busKmh"] = scene->vehicle->speedKmh();
}
BENCHMARK(BM_PhysicsSystemTownFrame)->Unit(benchmark::kMicrosecond);

void BM_PhysicsSystemOverheadOnNullWorld(benchmark::State& state) {
    auto scene = std::make_unique<TownScene>(false);
    for (auto _ : state) {
        scene->engine.runFrame(0.02);
    }
    state.counters["colliders"] = double(scene->physics->colliderCount());
}
BENCHMARK(BM_PhysicsSystemOverheadOnNullWorld)->Unit(benchmark::kMicrosecond);

} // namespace
