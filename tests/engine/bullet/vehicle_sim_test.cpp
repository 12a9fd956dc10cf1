/*
 * Drives a simulated bus on flat ground, on a slope and into a wall, and checks how it moves and
 * which events it reports. Each test, or each case in a loop, builds its own fixture, so no speed,
 * gear or pose carries over. Control goes through run, which advances the simulation for some
 * seconds under one input and hands back the events of that stretch; state and the fixture's
 * helpers then show the result. The engine has to be started before the throttle moves the bus.
 */
#include "engine/bullet/bus_fixture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

using namespace eng;

using bullet_test::brake;
using bullet_test::BusFixture;
using bullet_test::throttle;

TEST(BulletVehicle, RestsOnItsWheels) {
    BusFixture f;
    // No time is run first, so these checks see the bus just as the fixture's constructor leaves
    // it.
    VehicleState s = f.sim.state(f.vehicle);
    ASSERT_EQ(s.wheels.size(), 4u);
    for (const auto& wheel : s.wheels) {
        EXPECT_TRUE(wheel.inContact);
        EXPECT_NEAR(wheel.pose.position.y, f.tuning.wheelRadius, 0.05f);
    }
    EXPECT_NEAR(f.position().y, 0.0f, 0.15f) << "body origin sits near the ground";
    EXPECT_NEAR(std::abs(f.speedKmh()), 0.0f, 0.1f);
}

TEST(BulletVehicle, RefusesThrottleUntilTheEngineRuns) {
    BusFixture f;
    auto events = f.run(3.0f, throttle(1));
    EXPECT_LT(std::abs(f.speedKmh()), 0.5f);
    EXPECT_EQ(f.sim.state(f.vehicle).gear, 0);
    EXPECT_EQ(f.sim.state(f.vehicle).engineRpm, 0.0f);
    EXPECT_FALSE(BusFixture::has(events, VehicleEventType::GearChanged));

    f.sim.startEngine(f.vehicle);
    events = f.run(3.0f, throttle(1));
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::EngineStarted));
    EXPECT_GT(f.speedKmh(), 10.0f);
    EXPECT_GT(f.position().z, 3.0f) << "drives forwards along +Z";
    EXPECT_GE(f.sim.state(f.vehicle).gear, 1);

    f.sim.stopEngine(f.vehicle);
    // Taken after the engine stops but before any time passes; full throttle follows, so a lower
    // speed shows that the pedal no longer drives the bus.
    float before = f.speedKmh();
    events = f.run(2.0f, throttle(1));
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::EngineStopped));
    EXPECT_LT(f.speedKmh(), before) << "coasts down with the engine off";
}

TEST(BulletVehicle, AcceleratesThroughTheGearsUpToItsTopSpeed) {
    BusFixture f;
    f.sim.startEngine(f.vehicle);
    auto events = f.run(10.0f, throttle(1));
    float after10s = f.speedKmh();
    // A city bus: brisk but not sporty.
    EXPECT_GT(after10s, 30.0f);
    EXPECT_LT(after10s, 70.0f);
    float rpm = f.sim.state(f.vehicle).engineRpm;
    EXPECT_GT(rpm, f.tuning.shiftDownRpm);
    EXPECT_LE(rpm, f.tuning.maxRpm);

    auto more = f.run(30.0f, throttle(1));
    // Joined to the first ten seconds, so that the gear list below starts from standstill.
    events.insert(events.end(), more.begin(), more.end());
    std::vector<int> gears;
    for (const auto& e : events) {
        if (e.type == VehicleEventType::GearChanged) {
            gears.push_back(e.gear);
        }
    }
    // The whole sequence has to match: a shift back and forth such as 1, 2, 1, 2 would fail, and
    // so would a skipped gear.
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3, 4})) << "one shift per gear, no hunting";
    EXPECT_GT(f.speedKmh(), 70.0f);
    EXPECT_LT(f.speedKmh(), 82.0f) << "the governor holds ~80 km/h";
    EXPECT_NEAR(f.position().x, 0.0f, 0.5f) << "runs straight";
}

TEST(BulletVehicle, FullBrakeStopsFrom30KmhWithinTenMetres) {
    BusFixture f;
    f.sim.startEngine(f.vehicle);
    f.driveUpTo(30.0f, throttle(1));
    ASSERT_GE(f.speedKmh(), 30.0f);
    glm::vec3 start = f.position();
    // One short run on its own, because the loop below drops the events it gets.
    auto events = f.run(0.02f, brake(1));
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::BrakingStarted));
    int steps = 0;
    // Ends just above zero, since a brake held at standstill selects reverse. The step count caps
    // the wait at 500 * 0.02 = 10 s.
    while (f.speedKmh() > 0.3f && steps++ < 500) {
        f.run(0.02f, brake(1));
    }
    float distance = glm::length(f.position() - start);
    // 30 km/h is 8.33 m/s, so stopping in 10 m takes a mean of about 3.5 m/s², and in 4 m about
    // 8.7 m/s².
    EXPECT_LT(distance, 10.0f);
    EXPECT_GT(distance, 4.0f) << "not an instant stop";
    EXPECT_GT(f.minUpY, 0.95f) << "no nose-dive flip";
}

TEST(BulletVehicle, SteersToTheSideAsked) {
    struct Case {
        const char* name;
        float steer;
        float sign; // of the heading's X component: right is -X
    };
    for (const Case& c : {Case{"right", 1.0f, -1.0f}, Case{"left", -1.0f, 1.0f}}) {
        SCOPED_TRACE(c.name);
        BusFixture f;
        f.sim.startEngine(f.vehicle);
        f.driveUpTo(20.0f, throttle(1));
        f.run(2.0f, throttle(0.3f, c.steer));
        // The sign folds both sides into one check: turning right, a heading X of -0.5 times -1
        // gives 0.5, which passes.
        EXPECT_GT(f.forward().x * c.sign, 0.3f);
        EXPECT_GT(f.position().x * c.sign, 1.0f);
        float angle = f.sim.state(f.vehicle).steerAngleDegrees;
        // The angle has the sign of the steer input, so the product is positive on both sides.
        EXPECT_GT(angle * c.steer, f.tuning.maxSteerHighSpeedDegrees * 0.9f);
        EXPECT_LT(angle * c.steer, f.tuning.maxSteerLowSpeedDegrees) << "limited at speed";
    }
}

TEST(BulletVehicle, DoesNotRollOverInAFullLockTurnAt40Kmh) {
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        BusFixture f;
        f.sim.startEngine(f.vehicle);
        f.driveUpTo(40.0f, throttle(1));
        // A bus that never got up to speed could pass the lean checks below without testing
        // anything.
        ASSERT_GE(f.speedKmh(), 40.0f);
        // Forgets any lean from speeding up, so the minimum covers the turn alone.
        f.minUpY = 1.0f;
        f.run(6.0f, throttle(0.6f, steer));
        EXPECT_GT(f.minUpY, 0.9f) << "leans at most ~25 degrees";
        // Stricter than the minimum over the turn: at its end the lean is under about 14 degrees.
        EXPECT_GT(f.up().y, 0.97f);
        for (const auto& wheel : f.sim.state(f.vehicle).wheels) {
            EXPECT_TRUE(wheel.inContact);
        }
    }
}

TEST(BulletVehicle, HandBrakeHoldsOnASlope) {
    struct Case {
        const char* name;
        bool handBrake;
        float maxMetres;
        float minMetres;
    };
    // The released case has in effect no upper limit but must roll at least a metre, which proves
    // that the slope would move the held bus too.
    for (const Case& c : {Case{"held", true, 0.05f, 0.0f}, Case{"released", false, 1e9f, 1.0f}}) {
        SCOPED_TRACE(c.name);
        BusFixture f(8.0f); // 14 % gradient
        VehicleInput in;
        in.handBrake = true;
        // Both cases first stand with the hand brake on, so settling on the slope is not counted
        // as rolling.
        f.run(1.0f, in);
        glm::vec3 start = f.position();
        in.handBrake = c.handBrake;
        f.run(5.0f, in);
        float moved = glm::length(f.position() - start);
        EXPECT_LE(moved, c.maxMetres);
        EXPECT_GE(moved, c.minMetres);
    }
}

TEST(BulletVehicle, HoldingTheBrakeAtAStandstillReversesAndThrottleGoesForwardAgain) {
    BusFixture f;
    f.sim.startEngine(f.vehicle);
    auto events = f.run(3.0f, brake(1));
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::ReversingStarted));
    EXPECT_EQ(f.sim.state(f.vehicle).gear, -1);
    EXPECT_TRUE(f.sim.state(f.vehicle).reversing);
    // Speed is signed and falls below zero in reverse, hence the negated limit further down.
    EXPECT_LT(f.speedKmh(), -3.0f);
    EXPECT_LT(f.position().z, -1.0f);
    f.run(10.0f, brake(1));
    EXPECT_GT(f.speedKmh(), -f.tuning.maxReverseSpeedKmh - 1.0f) << "reverse speed is limited";

    events = f.run(6.0f, throttle(1)); // brakes the backward roll, then selects first gear
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::ReversingStopped));
    EXPECT_GE(f.sim.state(f.vehicle).gear, 1);
    EXPECT_GT(f.speedKmh(), 5.0f);
}

TEST(BulletVehicle, FrozenWithAKinematicBodyAndDrivesOnWhenReleased) {
    BusFixture f;
    f.sim.startEngine(f.vehicle);
    f.driveUpTo(20.0f, throttle(1));
    f.world.setKinematic(f.bus, true);
    glm::vec3 frozenAt = f.position();
    // Full throttle stays on while frozen, and the position must still not change.
    f.run(2.0f, throttle(1));
    EXPECT_NEAR(glm::length(f.position() - frozenAt), 0.0f, 1e-4f);
    EXPECT_EQ(f.speedKmh(), 0.0f);
    f.world.setKinematic(f.bus, false);
    // The engine is not started again: it has to keep running through the freeze.
    f.run(3.0f, throttle(1));
    EXPECT_GT(f.position().z, frozenAt.z + 3.0f);
    EXPECT_GT(f.minUpY, 0.95f);
}

TEST(BulletVehicle, HittingAWallReportsAnImpact) {
    BusFixture f;
    ColliderDesc wall;
    // Half extents: the wall spans 39.5 to 40.5 m along Z and stands from the ground up to 6 m.
    wall.halfExtents = {10, 3, 0.5f};
    wall.localPose.position = {0, 3, 40};
    f.world.createCollider({}, wall);
    f.sim.startEngine(f.vehicle);
    auto events = f.run(8.0f, throttle(1));
    // Stops the test here if no impact came, as the loop below would then check nothing and pass.
    ASSERT_TRUE(BusFixture::has(events, VehicleEventType::Impact));
    for (const auto& e : events) {
        if (e.type == VehicleEventType::Impact) {
            EXPECT_GE(e.impulseNs, f.tuning.crashImpulseNs);
        }
    }
    // Measured at the body origin, which has to stay 5.5 m short of the wall's near face because
    // the bus reaches ahead of it.
    EXPECT_LT(f.position().z, 40.0f - 6.0f) << "stopped by the wall";
}
