// One physics step of a town-sized scene: the bus driving in a circle on a ground slab among 200
// dynamic boxes, with a few trigger zones. Goal: well under 1 ms per step.
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the whole scene in its constructor: ground, boxes and trigger zones first, then the bus
// with its vehicle and a held input, followed by unmeasured warm-up steps. runSteps then times
// further steps on that same world. The two benchmarks differ only in whether the boxes may fall
// asleep.
struct BusScene {
    explicit BusScene(bool boxesMaySleep) {
        eng::Log::setConsoleEnabled(false);
        eng::ColliderDesc ground;
        ground.halfExtents = {300, 1, 300};
        // With a half height of 1, this puts the top of the slab at y = 0, where the boxes rest.
        ground.localPose.position = {0, -1, 0};
        world.createCollider({}, ground);

        for (int i = 0; i < 200; ++i) {
            eng::BodyDesc desc;
            desc.massKg = 20;
            desc.allowSleep = boxesMaySleep;
            // Rows of 20 at 6 m spacing: i = 45 gives column 5 and row 2, so x = -30 and z = 52.
            desc.pose.position = {-60.0f + 6.0f * (i % 20), 0.5f, 40.0f + 6.0f * (i / 20)};
            eng::BodyId box = world.createBody(desc);
            eng::ColliderDesc shape;
            shape.halfExtents = {0.5f, 0.5f, 0.5f};
            world.createCollider(box, shape);
        }
        for (int i = 0; i < 10; ++i) {
            eng::ColliderDesc zone;
            zone.isTrigger = true;
            zone.halfExtents = {4, 2, 4};
            zone.localPose.position = {-40.0f + 10.0f * i, 2, 0};
            world.createCollider({}, zone);
        }

        eng::BodyDesc busDesc;
        busDesc.pose.position = {0, 0.2f, 0};
        bus = world.createBody(busDesc);
        eng::ColliderDesc chassis;
        chassis.halfExtents = {1.25f, 1.45f, 6.0f};
        chassis.localPose.position = {0, 1.8f, 0};
        world.createCollider(bus, chassis);
        const glm::vec3 corners[] = {{1, 1.5f, 5}, {-1, 1.5f, 5}, {1, 1.5f, -5}, {-1, 1.5f, -5}};
        for (const auto& c : corners) {
            eng::ColliderDesc tagged;
            tagged.halfExtents = {0.3f, 0.3f, 0.3f};
            tagged.localPose.position = c;
            world.createCollider(bus, tagged);
        }
        vehicle = sim.createVehicle(bus, eng::VehicleTuning{});
        sim.startEngine(vehicle);
        eng::VehicleInput input;
        input.throttle = 0.5f;
        input.steer = 0.4f;
        sim.setInput(vehicle, input);
        // Keeps the start from rest and the first contacts out of the timings.
        for (int i = 0; i < 100; ++i) {
            world.step();
        }
    }

    eng::BulletPhysicsWorld world;
    // Holds on to the world, so it must stay declared after it: built later, destroyed earlier.
    eng::BulletVehicleSim sim{world};
    eng::BodyId bus;
    eng::VehicleId vehicle;
};

void runSteps(benchmark::State& state, bool boxesMaySleep) {
    BusScene scene(boxesMaySleep);
    for (auto _ : state) {
        scene.world.step();
        benchmark::DoNotOptimize(scene.world.triggerEvents().size());
    }
    // Read after the timed loop, so it is the speed at the last step and shows whether the bus was
    // really driving.
    state.counters["speedKmh"] = scene.sim.state(scene.vehicle).speedKmh;
}

void BM_PhysicsStepBusAnd200Boxes(benchmark::State& state) {
    runSteps(state, true);
}
void BM_PhysicsStepBusAnd200AwakeBoxes(benchmark::State& state) {
    runSteps(state, false);
}

} // namespace

BENCHMARK(BM_PhysicsStepBusAnd200Boxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepBusAnd200AwakeBoxes)->Unit(benchmark::kMicrosecond);
