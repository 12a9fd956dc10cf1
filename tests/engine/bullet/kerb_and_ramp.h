#pragma once
// A bus on the raycast vehicle driven across a sidewalk kerb (up onto the slab and down again) and up
// a ramp, on a Bullet world with one kind of wheel ray: the scene of the wheel-ray test and benchmark.
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace physics_test {

struct KerbAndRamp {
    explicit KerbAndRamp(eng::BulletPhysicsWorld::RayTest kind) {
        world.setRayTest(kind);
        eng::ColliderDesc ground;
        ground.halfExtents = {300, 1, 300};
        ground.localPose.position = {0, -1, 0};
        world.createCollider({}, ground);
        // A sidewalk slab 18 cm high and 6 m wide across the road, crossed at an angle.
        eng::ColliderDesc sidewalk;
        sidewalk.halfExtents = {20, 0.09f, 3};
        sidewalk.localPose.position = {0, 0.09f, 25};
        sidewalk.localPose.rotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0));
        world.createCollider({}, sidewalk);
        // A ramp rising 7 degrees from the ground, from z = 48 on.
        const float slope = glm::radians(7.0f);
        eng::ColliderDesc ramp;
        ramp.halfExtents = {8, 0.5f, 20};
        ramp.localPose.position = {0, 20.0f * std::sin(slope) - 0.5f * std::cos(slope),
                                   48.0f + 20.0f * std::cos(slope)};
        ramp.localPose.rotation = glm::angleAxis(-slope, glm::vec3(1, 0, 0));
        world.createCollider({}, ramp);

        eng::BodyDesc desc;
        desc.pose.position = {0, 0.2f, 0};
        bus = world.createBody(desc);
        eng::ColliderDesc chassis;
        chassis.halfExtents = {1.25f, 1.45f, 6.0f};
        chassis.localPose.position = {0, 1.8f, 0};
        world.createCollider(bus, chassis);
        const eng::VehicleId vehicle = sim.createVehicle(bus, eng::VehicleTuning{});
        sim.startEngine(vehicle);
        eng::VehicleInput input;
        input.throttle = 0.6f;
        sim.setInput(vehicle, input);
    }

    /// One step; the chassis position after it.
    glm::vec3 step() {
        world.step();
        return world.bodyTransform(bus).position;
    }

    static constexpr int kSteps = 600; // 12 s: over the kerb and up the ramp

    eng::BulletPhysicsWorld world;
    eng::BulletVehicleSim sim{world};
    eng::BodyId bus;
};

} // namespace physics_test
