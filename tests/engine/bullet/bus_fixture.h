/*
 * Stands a bus on a large static ground box in a Bullet world so that vehicle tests can drive it.
 * The constructor builds ground, body, chassis collider and vehicle in that order, then lets the
 * bus settle for a second, so a test starts after the first drop. run() and driveUpTo() hand the
 * input to the simulation once and then step the world; the accessors read the outcome back from
 * that world and simulation. throttle() and brake() build the inputs. The engine is not started
 * here.
 */
#pragma once
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace bullet_test {

using namespace eng;

// A bus (default tuning unless one is given) standing on a large static ground box (flat, or tilted about X
// so that the ground rises towards +Z).
struct BusFixture {
    QuietConsole quietConsole;
    explicit BusFixture(float slopeDegrees = 0.0f, glm::vec3 start = {0, 0.2f, 0},
                        const VehicleTuning& busTuning = {})
        : tuning(busTuning) {
        ColliderDesc ground;
        ground.halfExtents = {1500, 1, 1500};
        ground.localPose.rotation = glm::angleAxis(glm::radians(-slopeDegrees), glm::vec3(1, 0, 0));
        // The centre is turned along with the box, so the top face passes through the origin at
        // any slope.
        ground.localPose.position = ground.localPose.rotation * glm::vec3(0, -1, 0);
        ground.friction = 0.9f;
        world.createCollider({}, ground);

        BodyDesc desc;
        // `start` is given in the slope's own frame: the default 0.2 is a height measured along
        // the ground's normal.
        desc.pose.position = ground.localPose.rotation * start;
        desc.pose.rotation = ground.localPose.rotation;
        bus = world.createBody(desc);
        ColliderDesc chassis;
        chassis.halfExtents = {1.25f, 1.45f, 6.0f};
        chassis.localPose.position = {0, 1.8f, 0};
        world.createCollider(bus, chassis);
        vehicle = sim.createVehicle(bus, tuning);
        settle();
    }

    void settle() { run(1.0f, {}); }

    /// Steps for `seconds` with the input held; returns the events of all those steps.
    std::vector<VehicleEvent> run(float seconds, const VehicleInput& input) {
        sim.setInput(vehicle, input);
        std::vector<VehicleEvent> all;
        // Rounded, so a quotient a hair below a whole number does not lose a step.
        int steps = static_cast<int>(std::lround(seconds / PhysicsWorld::kStepSeconds));
        for (int i = 0; i < steps; ++i) {
            world.step();
            const auto& e = sim.events(vehicle);
            all.insert(all.end(), e.begin(), e.end());
            minUpY = std::min(minUpY, up().y);
        }
        return all;
    }

    /// Holds `input` until the speed reaches `kmh` (or the time runs out).
    void driveUpTo(float kmh, VehicleInput input, float maxSeconds = 30.0f) {
        sim.setInput(vehicle, input);
        // Takes no step if the bus is already that fast. Unlike run(), this neither collects
        // events nor updates minUpY, and the input stays set on return.
        for (int i = 0; i < maxSeconds / PhysicsWorld::kStepSeconds && speedKmh() < kmh; ++i) {
            world.step();
        }
    }

    float speedKmh() const { return sim.state(vehicle).speedKmh; }
    glm::vec3 position() const { return world.bodyTransform(bus).position; }
    glm::vec3 forward() const { return world.bodyTransform(bus).rotation * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return world.bodyTransform(bus).rotation * glm::vec3(0, 1, 0); }

    static bool has(const std::vector<VehicleEvent>& events, VehicleEventType type) {
        return std::any_of(events.begin(), events.end(),
                           [type](const VehicleEvent& e) { return e.type == type; });
    }

    VehicleTuning tuning;
    BulletPhysicsWorld world;
    BulletVehicleSim sim{world};
    BodyId bus;
    VehicleId vehicle;
    // Smallest vertical part of the bus's up axis seen by run(), settling included: 1 is upright,
    // 0 is lying on its side. On a 10 degree slope it is already about 0.98.
    float minUpY = 1.0f;
};

inline VehicleInput throttle(float t, float steer = 0.0f) {
    VehicleInput in;
    in.throttle = t;
    in.steer = steer;
    return in;
}

inline VehicleInput brake(float b) {
    VehicleInput in;
    in.brake = b;
    return in;
}

} // namespace bullet_test
