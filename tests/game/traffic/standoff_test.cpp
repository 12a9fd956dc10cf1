// Traffic that holds up the standing bus makes way: what the road hazards count as in the bus's way,
// and a path-following vehicle that waits nose to nose with the bus giving way while one queued
// behind it keeps waiting.
#include "game/traffic/road_hazards.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

class BusStandoff : public TrafficFixture {
protected:
    void SetUp() override {
        TrafficFixture::SetUp();
        hazards = engine->createObject("Hazards")->addComponent<game::RoadHazards>();
    }
    game::RoadHazards* hazards = nullptr;
};

/// A traffic vehicle's footprint (1.8 m by 4.4 m) at (x, z) heading along `forward`.
game::RoadHazards::Hazard car(float x, float z, glm::vec3 forward) {
    game::RoadHazards::Hazard h;
    h.position = {x, 0.0f, z};
    h.forward = forward;
    h.halfWidth = 0.9f;
    h.halfLength = 2.2f;
    return h;
}

TEST_F(BusStandoff, WhatStandsInTheStandingBusWayAndWhatWaitsOnIt) {
    makeBus({0, 0, 0}); // 12.2 m by 2.6 m as the hazards see it, facing +Z, standing
    frames(1);
    const glm::vec3 north(0, 0, 1), south(0, 0, -1), west(-1, 0, 0);
    struct Case {
        const char* what;
        game::RoadHazards::Hazard footprint;
        bool inTheBusWay;     // in front of its nose, within 12 m and its widening width
        bool busAcrossItsWay; // the bus stands within 4 m in front of it, not the same way
    };
    const Case cases[] = {
        {"straight ahead of the nose", car(0, 11, north), true, false},
        {"ahead, towards the kerb where the bus may turn", car(3.5f, 12, north), true, false},
        {"ahead but well off to the side", car(7, 12, north), false, false},
        {"beyond the reach ahead", car(0, 22, north), false, false},
        {"nose to nose, close", car(0, 11, south), true, true},
        {"nose to nose, farther than its own reach", car(0, 16.5f, south), true, false},
        {"queued behind the bus, the same way", car(0, -10, north), false, false},
        {"across the bus's side, pointing at it", car(5.5f, 0, west), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hazards->inFrontOfStandingBus(c.footprint, 12.0f), c.inTheBusWay) << c.what;
        EXPECT_EQ(hazards->standingBusAcross(c.footprint, 4.0f), c.busAcrossItsWay) << c.what;
    }
    // Somebody right against its side is pressed against it; a step away is not.
    EXPECT_TRUE(hazards->againstStandingBus({1.3f + 0.6f, 0, 2}, 0.28f + 0.7f));
    EXPECT_FALSE(hazards->againstStandingBus({3.2f, 0, 2}, 0.28f + 0.7f));
    // The way out of the bus's way is sideways, away from its middle, and far enough.
    const auto out = hazards->outOfStandingBusWay(car(1.0f, 10, north), 12.0f);
    ASSERT_TRUE(out.has_value());
    const glm::vec3 after = glm::vec3(1.0f, 0, 10) + out->direction * out->metres;
    EXPECT_NEAR(std::fabs(out->direction.x), 1.0f, 1e-5f);
    EXPECT_FALSE(hazards->inFrontOfStandingBus(car(after.x, after.z, north), 12.0f));
}

TEST_F(BusStandoff, NoseToNoseWithTheStandingBusAPathVehicleGivesWayFromTheFarEndOfItsPath) {
    eng::GameObject* car = makePathVehicle(makeStraightPath(0, 400, 5));
    car->getComponent<eng::SplineMover>()->loopMode = eng::LoopMode::Loop;
    auto* rule = car->getComponent<game::VehicleWithPathMover>();
    auto* mover = car->getComponent<eng::SplineMover>();
    makeBus({0, 0, 60}, 180); // in its lane, facing it
    runUntil([&] { return rule->isVehicleStopped; }, 10.0);
    ASSERT_TRUE(rule->isVehicleStopped);
    const float stoodAt = car->transform().position().z;
    const double stood = runUntil([&] { return !mover->isPaused(); }, 10.0);
    EXPECT_NEAR(stood, 4.0, 0.1) << "it gives way a few seconds after both stand";
    EXPECT_FALSE(rule->isVehicleStopped);
    EXPECT_GT(car->transform().position().z, 390.0f) << "at the waypoint farthest from the bus";
    seconds(1.0);
    EXPECT_TRUE(wheelsTurning(car));
    EXPECT_GT(std::fabs(car->transform().position().z - stoodAt), 300.0f);
}

TEST_F(BusStandoff, QueuedBehindTheStandingBusAPathVehicleWaitsAsLongAsTheBusStays) {
    eng::GameObject* car = makePathVehicle(makeStraightPath(0, 400, 5));
    auto* rule = car->getComponent<game::VehicleWithPathMover>();
    makeBus({0, 0, 60}); // going its way: the vehicle comes up behind it
    runUntil([&] { return rule->isVehicleStopped; }, 10.0);
    ASSERT_TRUE(rule->isVehicleStopped);
    const float stoodAt = car->transform().position().z;
    seconds(20.0);
    EXPECT_TRUE(rule->isVehicleStopped);
    EXPECT_FLOAT_EQ(car->transform().position().z, stoodAt);
}

} // namespace
} // namespace traffic_test
