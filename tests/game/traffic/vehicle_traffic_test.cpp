// The recycled vehicle pool's turn after a re-placement, and the stop, restart and reset rules of
// the path-following traffic vehicle (with at most one restart pending).
#include "game/traffic/road_hazards.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

class VehiclePool : public TrafficFixture {};

TEST_F(VehiclePool, TheDestinationIsTakenBeforeTheTurnTowardsTheFirstChild) {
    flatNavmesh(eng::NavArea::Road, 120);
    eng::GameObject* bus = makeBus({0, 0, 0});
    eng::GameObject* poolObject = engine->createObject("Vehicles");
    poolObject->addComponent<game::MyVehicleTrafficController>()->currentVehicle = bus;
    // One vehicle whose first child lies off to the side, one whose child is straight ahead.
    eng::GameObject* aside = makeMember(poolObject, "Aside", eng::NavArea::Road, {0, 0, 200}, {6, 0, 8});
    eng::GameObject* ahead = makeMember(poolObject, "Ahead", eng::NavArea::Road, {0, 0, -200}, {0, 0, 12});
    aside->transform().setEulerAngles({0, 30, 0});
    ahead->transform().setEulerAngles({0, -60, 0});
    frames(1); // the first pass re-places the first vehicle at once
    ASSERT_EQ(aside->getComponent<PlacementProbe>()->placed.size(), 2u);
    auto* agent = aside->getComponent<eng::NavAgent>();
    ASSERT_TRUE(agent->hasPath());
    // Where the child stood before the turn, on the old heading of 30 degrees.
    const glm::vec3 before =
        aside->transform().position() + eng::Transform::eulerToQuat({0, 30, 0}) * glm::vec3(6, 0, 8);
    EXPECT_LT(glm::distance(glm::vec2(agent->destination().x, agent->destination().z),
                            glm::vec2(before.x, before.z)),
              0.2f);
    // The vehicle now looks at that point, so its child has swung round and lies straight ahead.
    const glm::vec3 toTarget = glm::normalize(before - aside->transform().position());
    EXPECT_GT(glm::dot(aside->transform().forward(), toTarget), 0.999f);
    EXPECT_GT(glm::distance(aside->transform().child(0)->position(), before), 1.0f);

    seconds(0.2); // the second vehicle after the 0.15 s wait
    ASSERT_EQ(ahead->getComponent<PlacementProbe>()->placed.size(), 2u);
    const glm::vec3 heading = eng::Transform::eulerToQuat({0, -60, 0}) * glm::vec3(0, 0, 1);
    EXPECT_GT(glm::dot(ahead->transform().forward(), heading), 0.99f) << "keeps its heading";
}

class PathVehicle : public TrafficFixture {
protected:
    /// A vehicle on a straight 400 m path that has driven up to the bus standing at z = 60.
    void stopBehindTheBus() {
        car = makePathVehicle(makeStraightPath(0, 400));
        rule = car->getComponent<game::VehicleWithPathMover>();
        mover = car->getComponent<eng::SplineMover>();
        bus = makeBus({0, 0, 60});
        runUntil([&] { return rule->isVehicleStopped; }, 10.0);
        ASSERT_TRUE(rule->isVehicleStopped);
    }
    eng::GameObject* car = nullptr;
    eng::GameObject* bus = nullptr;
    game::VehicleWithPathMover* rule = nullptr;
    eng::SplineMover* mover = nullptr;
};

TEST_F(PathVehicle, SetUpGivesSpeed15AndTheStartWaypoint) {
    eng::GameObject* path = makeStraightPath(-20, 80, 3);
    eng::GameObject* car = makePathVehicle(path, 1);
    car->transform().setPosition({50, 0, 50});
    car->getComponent<eng::SplineMover>()->playOnStart = false;
    frames(1);
    EXPECT_FLOAT_EQ(car->getComponent<eng::SplineMover>()->speed, 15.0f);
    EXPECT_LT(glm::distance(car->transform().position(), glm::vec3(0, 0, 30)), 1e-4f);
}

TEST_F(PathVehicle, StopsBehindTheBusWhileItStaysAndDrivesOnFiveToFifteenSecondsAfterItLeft) {
    ASSERT_NO_FATAL_FAILURE(stopBehindTheBus());
    EXPECT_TRUE(mover->isPaused());
    EXPECT_FALSE(wheelsTurning(car));
    const float stoppedAt = car->transform().position().z;
    EXPECT_GT(stoppedAt, 40.0f);
    EXPECT_LT(stoppedAt, 54.0f) << "stopped with the bus's rear in its zone, not inside the bus";
    seconds(30.0); // the bus stays: so does the vehicle, however long
    EXPECT_TRUE(rule->isVehicleStopped);
    EXPECT_FLOAT_EQ(car->transform().position().z, stoppedAt);
    EXPECT_FLOAT_EQ(rule->stayTime, 0.0f) << "the bus does not count towards the reset";

    bus->transform().setPosition({0, 0, 300}); // gone in one step: every collider leaves
    frames(2);
    EXPECT_FALSE(rule->isVehicleStopped);
    EXPECT_TRUE(rule->restartPending());
    const double waited = runUntil([&] { return !mover->isPaused(); }, 20.0);
    EXPECT_GE(waited, 5.0 - 0.05);
    EXPECT_LE(waited, 15.0 + 0.05);
    EXPECT_TRUE(wheelsTurning(car));
    seconds(1.0);
    EXPECT_GT(car->transform().position().z, stoppedAt + 10.0f);
}

TEST_F(PathVehicle, HeldUpFiveSecondsByAnotherTrafficVehicleItJumpsToItsStartAndDrivesOn) {
    eng::GameObject* path = makeStraightPath(-30, 400);
    eng::GameObject* car = makePathVehicle(path);
    auto* rule = car->getComponent<game::VehicleWithPathMover>();
    auto* mover = car->getComponent<eng::SplineMover>();
    makeBlocker("VehicleTraffic", {0, 0, 40}); // a traffic vehicle standing in the lane
    runUntil([&] { return rule->isVehicleStopped; }, 10.0);
    ASSERT_TRUE(rule->isVehicleStopped);
    const double held = runUntil([&] { return !rule->isVehicleStopped; }, 10.0);
    EXPECT_NEAR(held, 5.0, 0.05);
    EXPECT_GE(rule->stayTime, 5.0f - 1e-3f);
    // In the report that cleared it the vehicle stood at its path's start; then it drives on at once.
    auto* probe = car->getComponent<StopProbe>();
    ASSERT_EQ(probe->clearedAt.size(), 1u);
    EXPECT_LT(glm::distance(probe->clearedAt[0], glm::vec3(0, 0, -30)), 1e-3f);
    EXPECT_FALSE(mover->isPaused());
    EXPECT_TRUE(wheelsTurning(car));
}

TEST_F(PathVehicle, ANonBlockingColliderClearsTheStopSoItDrivesOnThoughTheBusStays) {
    ASSERT_NO_FATAL_FAILURE(stopBehindTheBus());
    // Somebody untagged walks into the zone and stays there.
    const glm::vec3 front = car->transform().position() + glm::vec3(0, 0, 4);
    makeBlocker("", front);
    frames(4); // an enter, then stay reports
    EXPECT_FALSE(rule->isVehicleStopped);
    EXPECT_TRUE(mover->isPaused()) << "the restart waits";
    const double waited = runUntil([&] { return !mover->isPaused(); }, 20.0);
    EXPECT_GE(waited, 5.0 - 0.05);
    EXPECT_LE(waited, 15.0 + 0.05);
}

TEST_F(PathVehicle, DrivingOnThoughTheBusStaysItHoldsShortOfTheBusThenGoesOnFromTheFarEndOfItsPath) {
    engine->createObject("Hazards")->addComponent<game::RoadHazards>();
    ASSERT_NO_FATAL_FAILURE(stopBehindTheBus());
    makeBlocker("", car->transform().position() + glm::vec3(0, 0, 4)); // clears the stop again and again
    const float busRear = bus->transform().position().z - 6.0f;
    const float stoppedAt = car->transform().position().z;
    float front = 0.0f;
    double heldSince = -1.0, jumpedAfter = -1.0;
    for (int i = 0; i < 60 * 25; ++i) {
        const float before = car->transform().position().z;
        frames(1);
        const float at = car->transform().position().z;
        if (at - before > 20.0f) {
            jumpedAfter = engine->time().time() - heldSince;
            break;
        }
        front = std::max(front, at + 2.2f);
        // Walked on from where the stop rule stopped it, it stands again: held short of the bus.
        if (heldSince < 0.0 && at > stoppedAt + 0.5f && mover->isPaused() && !rule->isVehicleStopped) {
            heldSince = engine->time().time();
        }
    }
    EXPECT_LT(front, busRear) << "it drove into the standing bus";
    EXPECT_GT(front, busRear - 6.0f) << "it walked on up to the bus";
    ASSERT_GE(heldSince, 0.0) << "it was never held short of the bus";
    // Held there, the two might wait on each other: after a few seconds it goes on, out of sight.
    EXPECT_NEAR(jumpedAfter, 4.0, 0.3);
    EXPECT_GT(car->transform().position().z, bus->transform().position().z + 20.0f);
    EXPECT_FALSE(mover->isPaused());
}

TEST_F(PathVehicle, AtMostOneRestartIsPendingHoweverManyStayReportsAskForOne) {
    ASSERT_NO_FATAL_FAILURE(stopBehindTheBus());
    const size_t routines = engine->routineCount();
    // Three untagged colliders stay in the zone: three requests per physics step.
    const glm::vec3 front = car->transform().position();
    for (float dz : {3.0f, 5.0f, 7.0f}) {
        makeBlocker("", front + glm::vec3(0, 0, dz));
    }
    seconds(2.0);
    EXPECT_TRUE(rule->restartPending());
    EXPECT_EQ(engine->routineCount(), routines + 1);
    rule->VehicleStartAgain(); // asked for by the console too: still one
    EXPECT_EQ(engine->routineCount(), routines + 1);
    // The player sees the same as before: it drives on 5 to 15 s after the first request.
    const double waited = 2.0 + runUntil([&] { return !mover->isPaused(); }, 20.0);
    EXPECT_GE(waited, 5.0 - 0.05);
    EXPECT_LE(waited, 15.0 + 0.05);
    // Once it has run, a new request starts a new one.
    frames(2);
    EXPECT_TRUE(rule->restartPending()) << "the colliders still stay in the zone and ask again";
    EXPECT_LE(engine->routineCount(), routines + 1);
}

TEST_F(PathVehicle, StoppedAgainBeforeTheRestartItStaysStopped) {
    ASSERT_NO_FATAL_FAILURE(stopBehindTheBus());
    const glm::vec3 busAt = bus->transform().position();
    bus->transform().setPosition({0, 0, 300});
    frames(2);
    ASSERT_TRUE(rule->restartPending());
    bus->transform().setPosition(busAt); // back before the restart is due
    frames(2);
    EXPECT_TRUE(rule->isVehicleStopped);
    seconds(16.0);
    EXPECT_FALSE(rule->restartPending());
    EXPECT_TRUE(mover->isPaused()) << "the restart found it stopped again and did nothing";
    EXPECT_FALSE(wheelsTurning(car));
}

} // namespace
} // namespace traffic_test
