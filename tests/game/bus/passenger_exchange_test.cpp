/*
 * Runs whole passenger exchanges at a stop, from the bus parking to the doors closing, and checks
 * where the passengers end up, which seats count as taken and when the stop is finished. The tests
 * fill the stop's passengersUp and passengersDown lists, park the bus, and step the engine until a
 * hud total or a counter shows the phase they wait for. Boarding and alighting use the same seat
 * paths in opposite directions: the first waypoint lies outside at the door and the last at the
 * seat. A seat once taken stays taken after its rider has left, and several of the expected
 * free-seat counts depend on that.
 */
#include "bus_test_support.h"

#include <algorithm>
#include <map>

using bus_test::BusFixture;

namespace {

bool isIdentity(const glm::quat& q) {
    // A quaternion and its negative describe the same rotation, so w near -1 passes as well as w
    // near 1. As w is the cosine of half the angle, 1e-4 allows a turn of roughly 1.6 degrees.
    return std::abs(std::abs(q.w) - 1.0f) < 1e-4f;
}

class PassengerExchange : public BusFixture {
protected:
    /// Parks the bus in `stop`'s zone and runs until the doors have opened.
    void parkAndOpen(eng::GameObject* bus) {
        placeBus(bus, 4);
        // runUntil gives back the limit when its condition is not met, so a smaller result means
        // the doors did open. A failed ASSERT leaves only this helper; the calling test carries
        // on.
        ASSERT_LT(runUntil([&] { return hud->doorOpens > 0; }, 10.0), 10.0);
    }
    /// Runs until the doors close, tracking how close each passenger came to its way in or out.
    double runUntilDoorsClose(double maxSeconds) {
        return runUntil(
            [&] {
                // The sampling sits inside the condition because the nearest approach to the door
                // happens on the way and cannot be recovered once the passenger is seated.
                track();
                return hud->doorCloses > 0;
            },
            maxSeconds);
    }
    void track() {
        for (auto& [p, closest] : closestToDoor) {
            auto* mover = p->getComponent<eng::SplineMover>();
            // A passenger has no path until a seat is assigned, so such samples are skipped and
            // the closest distance keeps its starting value.
            eng::WaypointPath* path = mover ? mover->pathComponent() : nullptr;
            if (path) {
                closest =
                    std::min(closest, glm::distance(p->transform().position(), path->waypointPosition(0)));
            }
        }
    }
    // The huge starting distance makes the first real sample replace it; a passenger who was not
    // given a path would keep it and fail the check against 0.3.
    void watch(eng::GameObject* p) { closestToDoor[p] = 1e9f; }
    std::map<eng::GameObject*, float> closestToDoor;
};

TEST_F(PassengerExchange, BoardingPassengersWalkThroughTheDoorToFreeSeatsAndSitFacingForward) {
    game::ParkingController* stop = makeStop();
    game::ParkingController* next = makeStop("NextStop", false);
    stop->nextParkingLot = &next->gameObject();
    eng::GameObject* bus = makeBus(4, 4);
    eng::GameObject* a = makePassenger("A", {-5, 0, 1});
    eng::GameObject* b = makePassenger("B", {-5, 0, 3});
    stop->passengersUp = {a, b};
    watch(a);
    watch(b);

    parkAndOpen(bus);
    frames(2);
    // While people move in and out the body is kinematic, so physics forces cannot push the bus;
    // the end of the test checks that this is undone.
    EXPECT_TRUE(bus->getComponent<eng::Rigidbody>()->isKinematic());
    for (eng::GameObject* p : {a, b}) {
        EXPECT_EQ(p->getComponent<eng::Animator>()->currentState(), "Walk") << p->name();
    }
    runUntilDoorsClose(30.0);
    ASSERT_EQ(hud->doorCloses, 1);
    EXPECT_EQ(stop->upCounter, 2);
    // Four seats less the two now taken.
    EXPECT_EQ(vehicle->freeSeatCount(), 2);
    for (eng::GameObject* p : {a, b}) {
        SCOPED_TRACE(p->name());
        ASSERT_NE(p->parent(), nullptr);
        // The three steps up go from the passenger to a single collider, to the group that holds
        // the colliders, to the bus.
        EXPECT_EQ(p->parent()->parent()->parent(), bus) << "rides with the bus, under a collider";
        auto* mover = p->getComponent<eng::SplineMover>();
        eng::WaypointPath* seat = mover->pathComponent();
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->gameObject().parent(), bus->findChild("EntrancePaths"));
        EXPECT_LT(closestToDoor[p], 0.3f) << "walked to the door first";
        // The last waypoint is the seat itself, so this checks the end of the walk as the line
        // before checks its beginning.
        EXPECT_LT(glm::distance(p->transform().position(), seat->waypointPosition(seat->waypointCount() - 1)),
                  0.05f);
        EXPECT_TRUE(isIdentity(p->transform().localRotation())) << "faces straight ahead";
        EXPECT_FALSE(p->getComponent<eng::CapsuleCollider>()->enabled());
        // The doors can close before the animator has settled, so it gets 30 frames to reach the
        // sitting state.
        frames(30);
        EXPECT_EQ(p->getComponent<eng::Animator>()->currentState(), "Sit");
    }
    EXPECT_NE(a->getComponent<eng::SplineMover>()->pathComponent(),
              b->getComponent<eng::SplineMover>()->pathComponent());
    EXPECT_TRUE(next->gameObject().activeSelf());
    EXPECT_FALSE(stop->gameObject().activeSelf());
    EXPECT_FALSE(bus->getComponent<eng::Rigidbody>()->isKinematic());
}

TEST_F(PassengerExchange, AlightingPassengersWalkOutAndGetTheirCollidersBackFiveSecondsLater) {
    game::ParkingController* stop = makeStop(); // the last stop
    eng::GameObject* bus = makeBus(4, 4);
    eng::GameObject* a = makeRider("A", bus, 0);
    eng::GameObject* b = makeRider("B", bus, 2);
    stop->passengersDown = {a, b};

    parkAndOpen(bus);
    std::map<eng::GameObject*, double> outAt, colliderAt;
    // Both moments pass during the run, so they are caught by polling. The count checks keep the
    // first time seen for each passenger, and the run ends once both colliders are back.
    runUntil(
        [&] {
            for (eng::GameObject* p : {a, b}) {
                const double now = engine->time().time();
                if (!outAt.count(p) && p->getComponent<eng::Animator>()->getBool("isIdle")) {
                    outAt[p] = now;
                    // Checked at the very moment of arrival, to show that the collider is not
                    // switched back on as soon as the passenger is outside.
                    EXPECT_FALSE(p->getComponent<eng::CapsuleCollider>()->enabled());
                }
                if (!colliderAt.count(p) && p->getComponent<eng::CapsuleCollider>()->enabled()) {
                    colliderAt[p] = now;
                }
            }
            return colliderAt.size() == 2;
        },
        30.0);
    ASSERT_EQ(colliderAt.size(), 2u);
    EXPECT_EQ(stop->downCounter, 2);
    EXPECT_EQ(hud->doorCloses, 1) << "closes when the last one is outside";
    ASSERT_EQ(hud->completeDelays.size(), 1u);
    EXPECT_FLOAT_EQ(hud->completeDelays[0], 5.0f);
    for (eng::GameObject* p : {a, b}) {
        SCOPED_TRACE(p->name());
        // The delay is measured for each passenger from their own arrival, so it holds even when
        // the two get out at different times.
        EXPECT_NEAR(colliderAt[p] - outAt[p], 5.0, 0.05);
        EXPECT_EQ(p->parent(), nullptr) << "no longer rides with the bus";
        eng::WaypointPath* seat = p->getComponent<eng::SplineMover>()->pathComponent();
        // The way out is the seat's path walked backwards, so a passenger who got off stands at
        // waypoint 0.
        EXPECT_LT(glm::distance(p->transform().position(), seat->waypointPosition(0)), 0.05f) << "outside";
    }
    EXPECT_EQ(vehicle->freeSeatCount(), 2) << "seats are not given back";
}

TEST_F(PassengerExchange, DoorsCloseOnceWhenTheLaterSideIsDone) {
    game::ParkingController* stop = makeStop();
    game::ParkingController* next = makeStop("NextStop", false);
    stop->nextParkingLot = &next->gameObject();
    eng::GameObject* bus = makeBus(4, 4);
    eng::GameObject* rider = makeRider("Rider", bus, 0);
    eng::GameObject* a = makePassenger("A", {-5, 0, 1});
    eng::GameObject* b = makePassenger("B", {-5, 0, 3});
    stop->passengersUp = {a, b};
    stop->passengersDown = {rider};
    parkAndOpen(bus);
    runUntil([&] { return hud->doorCloses > 0; }, 30.0);
    EXPECT_EQ(stop->upCounter, 2);
    EXPECT_EQ(stop->downCounter, 1);
    // Both sides finish separately, and each could ask for the doors to close. Two more seconds
    // would bring a second closing to light.
    seconds(2.0);
    EXPECT_EQ(hud->doorCloses, 1);
    // Of four seats, one was the rider's and two go to the new passengers: 4 - 1 - 2 = 1.
    EXPECT_EQ(vehicle->freeSeatCount(), 1) << "two new riders; the one who left keeps the seat taken";
}

TEST_F(PassengerExchange, APassengerWhoFindsNoFreeSeatStaysAtTheStopAndCountsAsDone) {
    game::ParkingController* stop = makeStop();
    game::ParkingController* next = makeStop("NextStop", false);
    stop->nextParkingLot = &next->gameObject();
    eng::GameObject* bus = makeBus(4, 2);
    // Just the second of the two seats is free, so A, first in the list, takes Seat1 and B has
    // nothing left to draw.
    vehicle->ocupiedSeatList = {true, false};
    eng::GameObject* a = makePassenger("A", {-5, 0, 1});
    eng::GameObject* b = makePassenger("B", {-5, 0, 3});
    stop->passengersUp = {a, b};
    parkAndOpen(bus);
    ASSERT_LT(runUntil([&] { return hud->doorCloses > 0; }, 30.0), 30.0) << "the seat search ends";
    // B is counted without having boarded. If the counter waited for B to sit down, it would stop
    // at 1 and the doors would stay open.
    EXPECT_EQ(stop->upCounter, 2);
    EXPECT_EQ(vehicle->freeSeatCount(), 0);
    EXPECT_EQ(a->parent()->parent()->parent(), bus);
    EXPECT_EQ(a->getComponent<eng::SplineMover>()->pathComponent()->gameObject().name(), "Seat1");
    EXPECT_EQ(b->parent(), nullptr) << "left at the stop";
    EXPECT_LT(glm::distance(b->transform().position(), glm::vec3(-5, 0, 3)), 0.01f);
    EXPECT_FALSE(b->getComponent<eng::SplineMover>()->isMoving());
    EXPECT_TRUE(next->gameObject().activeSelf());
}

TEST_F(PassengerExchange, ALaterStopNeverGetsTheSeatOfAPassengerWhoLeft) {
    // Two stops on the same spot: when the first hands over, the second sees the bus at once.
    game::ParkingController* first = makeStop("First");
    game::ParkingController* second = makeStop("Second", false);
    first->nextParkingLot = &second->gameObject();
    // Three seats are exactly enough for A, B and C if none is reused. After A has left, the only
    // seat C can get is the third one.
    eng::GameObject* bus = makeBus(4, 3);
    eng::GameObject* a = makePassenger("A", {-5, 0, 1});
    eng::GameObject* b = makePassenger("B", {-5, 0, 3});
    eng::GameObject* c = makePassenger("C", {-5, 0, 5});
    first->passengersUp = {a, b};
    second->passengersDown = {a};
    second->passengersUp = {c};
    parkAndOpen(bus);
    // Waits for the first stop to switch itself off, which means A is seated, so the path read
    // next is the seat A was given.
    ASSERT_LT(runUntil([&] { return !first->gameObject().activeSelf(); }, 30.0), 30.0);
    eng::GameObject* seatOfA = &a->getComponent<eng::SplineMover>()->pathComponent()->gameObject();
    // The second stop has no successor, so its level-complete request marks the end of its
    // exchange.
    ASSERT_LT(runUntil([&] { return hud->completeDelays.size() == 1; }, 30.0), 30.0);
    EXPECT_EQ(hud->doorOpens, 2);
    EXPECT_EQ(hud->doorCloses, 2);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_NE(&c->getComponent<eng::SplineMover>()->pathComponent()->gameObject(), seatOfA);
    EXPECT_EQ(vehicle->freeSeatCount(), 0);
}

TEST_F(PassengerExchange, ARiderSeatedFromTheStartTakesItsSeatAndLaterGetsOffAlongIt) {
    game::ParkingController* stop = makeStop();
    eng::GameObject* bus = makeBus(4, 4);
    // Starts far from the bus, so finding the rider on the seat shows that the start-up code moved
    // it there.
    eng::GameObject* rider = makePassenger("Rider", {20, 0, 20});
    // Has to be set before the first frames run, as the seat is taken when the rider starts.
    rider->getComponent<game::PassengerArrival>()->seatAtStart = 3;
    stop->passengersDown = {rider};
    frames(2);
    eng::GameObject* seat = bus->findChild("EntrancePaths/Seat3");
    EXPECT_EQ(rider->parent(), bus->findChild("Colliders/C0"));
    // Child 2 is the seat end of the path and child 0, checked after the exit, the end outside.
    EXPECT_LT(glm::distance(rider->transform().position(), seat->child(2)->transform().position()), 1e-3f);
    EXPECT_TRUE(vehicle->ocupiedSeatList[3]);
    EXPECT_FALSE(rider->getComponent<eng::CapsuleCollider>()->enabled());
    EXPECT_EQ(rider->getComponent<eng::Animator>()->currentState(), "Sit");

    parkAndOpen(bus);
    ASSERT_LT(runUntil([&] { return stop->downCounter == 1; }, 30.0), 30.0);
    EXPECT_EQ(rider->parent(), nullptr);
    EXPECT_LT(glm::distance(rider->transform().position(), seat->child(0)->transform().position()), 0.05f);
    EXPECT_TRUE(vehicle->ocupiedSeatList[3]) << "the seat stays taken";
}

} // namespace
