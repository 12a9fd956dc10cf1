// How the city bus drives with the tuning it ships with (assets/vehicles/city_bus.json), measured
// on flat ground: what a player feels when letting go of the pedals, braking and reversing.
#include "engine/bullet/bus_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace eng;
using bullet_test::brake;
using bullet_test::BusFixture;
using bullet_test::throttle;

namespace {

VehicleTuning shippedTuning() {
    // The path starts from a directory fixed at compile time, so the working directory does not
    // matter. If the file cannot be opened, the text stays empty and the parser throws.
    std::ifstream file(std::string(BUSGAME_SOURCE_DIR) + "/assets/vehicles/city_bus.json");
    std::stringstream text;
    text << file.rdbuf();
    VehicleTuning tuning;
    // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(readVehicleTuning(nlohmann::json::parse(text.str()), tuning, "city_bus.json"));
    return tuning;
}

struct Bus : BusFixture {
    Bus() : BusFixture(0.0f, {0, 0.2f, 0}, shippedTuning()) { sim.startEngine(vehicle); }

    /// Seconds until the bus stands (|speed| < 0.1 km/h) with `input` held, at most `maxSeconds`.
    float secondsToRest(const VehicleInput& input, float maxSeconds = 60.0f) {
        float t = 0.0f;
        // Advances one physics step at a time, so the result is exact to one step. A bus already
        // at rest gives 0; one that never stops gives about `maxSeconds`, which callers must read
        // as a failure.
        while (std::fabs(speedKmh()) >= 0.1f && t < maxSeconds) {
            run(PhysicsWorld::kStepSeconds, input);
            t += PhysicsWorld::kStepSeconds;
        }
        return t;
    }

    /// Metres driven until the bus stands, from the moment `input` is applied.
    float stoppingDistance(const VehicleInput& input) {
        const glm::vec3 from = position();
        secondsToRest(input, 30.0f);
        // Straight-line distance between the two positions, which equals the path only while the
        // bus drives straight.
        return glm::length(position() - from);
    }
};

VehicleInput noPedal() {
    return {};
}

VehicleInput reverseSelector(float t) {
    VehicleInput in = throttle(t);
    in.reverse = true;
    return in;
}

} // namespace

TEST(BusHandling, CoastingFrom30KmhSlowsByHalfAMetrePerSecondSquared) {
    Bus bus;
    // Starts a little above 30 km/h, as some speed goes while the gearbox settles.
    bus.driveUpTo(31.0f, throttle(1));
    ASSERT_GE(bus.speedKmh(), 31.0f);
    bus.run(0.2f, noPedal()); // the gearbox settles off the throttle
    const float before = bus.speedKmh() / 3.6f;
    bus.run(2.0f, noPedal());
    // Speeds are in m/s here. Losing 3.6 km/h over the 2 seconds would be 0.5 m/s².
    const float deceleration = (before - bus.speedKmh() / 3.6f) / 2.0f;
    EXPECT_GT(deceleration, 0.4f) << "engine braking and rolling resistance, not ice";
    EXPECT_LT(deceleration, 0.8f) << "a coasting bus, not a brake";
}

TEST(BusHandling, WithNoPedalItComesToRestAndStaysThere) {
    struct Case {
        const char* name;
        VehicleInput drive;
        float kmh;
    };
    const Case cases[] = {{"forwards from 30 km/h", throttle(1), 30.0f},
                          {"backwards after letting go of reverse", reverseSelector(1), 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus;
        bus.driveUpTo(c.kmh, c.drive, 40.0f);
        if (c.drive.reverse) {
            // Runs on in reverse until the speed, negative when backing, reaches -12 km/h, for at
            // most 1000 steps.
            for (int i = 0; i < 1000 && bus.speedKmh() > -c.kmh; ++i) {
                bus.run(PhysicsWorld::kStepSeconds, c.drive);
            }
            ASSERT_LT(bus.speedKmh(), -c.kmh + 0.5f);
        }
        const float seconds = bus.secondsToRest(noPedal());
        // The limit stands for a mean deceleration of 0.35 m/s²: 30 km/h is 8.33 m/s, which allows
        // 23.8 seconds, and 12 km/h allows 9.5.
        EXPECT_LT(seconds, c.kmh / 3.6f / 0.35f) << "it slows at a bus's rate all the way down";
        const glm::vec3 restedAt = bus.position();
        bus.run(10.0f, noPedal());
        EXPECT_LT(glm::length(bus.position() - restedAt), 0.05f) << "no creeping";
    }
}

TEST(BusHandling, TheBrakeStopsTheBusAndHoldingItKeepsItStanding) {
    struct Case {
        float pedal;
        float maxMetres; // from 20 km/h
    };
    // From 20 km/h, 5.56 m/s, these distances need mean decelerations of about 3.9, 2.2 and 1.1
    // m/s², by v² / 2d.
    for (const Case& c : {Case{1.0f, 4.0f}, Case{0.5f, 7.0f}, Case{0.2f, 14.0f}}) {
        SCOPED_TRACE(c.pedal);
        Bus bus;
        bus.driveUpTo(20.0f, throttle(1));
        EXPECT_LT(bus.stoppingDistance(brake(c.pedal)), c.maxMetres);
        const glm::vec3 stoppedAt = bus.position();
        // Three seconds is far longer than the hold that engages reverse from a fresh press, so
        // only the missing release keeps the bus in drive.
        auto events = bus.run(3.0f, brake(c.pedal));
        EXPECT_FALSE(BusFixture::has(events, VehicleEventType::ReversingStarted))
            << "braking to a stop does not run on into reverse";
        EXPECT_GE(bus.sim.state(bus.vehicle).gear, 0);
        EXPECT_LT(glm::length(bus.position() - stoppedAt), 0.05f);
    }
}

TEST(BusHandling, ReverseEngagesAfterAFreshPressOfTheBrakeHeldAThirdOfASecondAtAStandstill) {
    Bus bus;
    bus.driveUpTo(15.0f, throttle(1));
    bus.secondsToRest(brake(1));
    bus.run(1.0f, brake(1));
    // Letting go ends the press that stopped the bus; without it the next one would not count as
    // fresh.
    bus.run(0.2f, noPedal());
    ASSERT_GE(bus.sim.state(bus.vehicle).gear, 0);

    bus.run(0.2f, brake(1));
    EXPECT_GE(bus.sim.state(bus.vehicle).gear, 0) << "a short press stays in drive";
    // The same pedal goes on from the run before, so the hold is now 0.4 seconds and past the
    // third of a second.
    auto events = bus.run(0.2f, brake(1));
    EXPECT_TRUE(BusFixture::has(events, VehicleEventType::ReversingStarted));
    bus.run(2.0f, brake(1));
    EXPECT_LT(bus.speedKmh(), -2.0f) << "then the pedal drives backwards";
}

TEST(BusHandling, TheReverseSelectorBacksUpOnTheThrottleAndDriveGoesForwardAgain) {
    Bus bus;
    bus.run(0.5f, reverseSelector(0));
    EXPECT_EQ(bus.sim.state(bus.vehicle).gear, -1);
    bus.run(3.0f, reverseSelector(1));
    EXPECT_LT(bus.speedKmh(), -3.0f);
    // The tuned reverse limit, with 1 km/h to spare for overshoot.
    EXPECT_GT(bus.speedKmh(), -bus.tuning.maxReverseSpeedKmh - 1.0f);
    // The bus is still rolling backwards here, so the six seconds include stopping it before it
    // gains speed forwards.
    bus.run(6.0f, throttle(1));
    EXPECT_GE(bus.sim.state(bus.vehicle).gear, 1);
    EXPECT_GT(bus.speedKmh(), 5.0f);
}
