/*
 * Drives a simulated bus into a stop's parking zone and checks when the doors open, when the stay
 * timer starts over, and what the stop switches off or hands over afterwards. The tests build a
 * stop and a bus through the shared fixture, use placeBus to put a chosen number of the bus's
 * colliders inside the zone, then step the engine. Results come from the stop's own counters and
 * from the fixture's hud, which records door openings and closings, progress fills and
 * level-complete delays. Placement is not seen by the stop until the engine has stepped, so the
 * counters are read only after a few frames.
 */
#include "bus_test_support.h"

using bus_test::BusFixture;

namespace {

class BusStop : public BusFixture {
protected:
    /// Seconds from now until the doors open (or maxSeconds when they do not).
    double secondsUntilDoorsOpen(double maxSeconds) {
        // The condition looks at a running total, so it can time only the first opening in a
        // fixture; after that it already holds.
        return runUntil([&] { return hud->doorOpens > 0; }, maxSeconds);
    }
};

TEST_F(BusStop, StayStartsOnlyWithMoreThanThreeCollidersAndTakesFiveRealSeconds) {
    struct Case {
        const char* name;
        int colliders;
        int inside;
        bool opens;
    };
    // The rule is about how many colliders are inside, not whether the whole bus is: three of
    // three stays shut, while four of five opens.
    for (const Case& c : {Case{"three inside", 3, 3, false}, Case{"three of four inside", 4, 3, false},
                          Case{"four inside", 4, 4, true}, Case{"four of five inside", 5, 4, true}}) {
        SCOPED_TRACE(c.name);
        // SetUp has already run once for the test, so each case discards that world and builds a
        // new one. Otherwise the stop, the bus and the hud totals of the previous case would leak
        // into this one.
        TearDown();
        SetUp();
        game::ParkingController* stop = makeStop();
        eng::GameObject* bus = makeBus(c.colliders);
        placeBus(bus, c.inside);
        frames(2);
        EXPECT_EQ(stop->triggerCounter, c.inside);
        EXPECT_EQ(stop->isVehicleStayInParking, c.opens);
        // A case that must not open waits out the full 10 s, twice the length of a stay, before
        // the zero below is checked.
        const double waited = secondsUntilDoorsOpen(10.0);
        if (!c.opens) {
            EXPECT_EQ(hud->doorOpens, 0);
            EXPECT_TRUE(hud->fills.empty()) << "no progress is shown before the timer runs";
            continue;
        }
        // One physics step of stay per step, however many colliders report it: 5 s, not 1.25 s.
        EXPECT_NEAR(waited, 5.0, 0.1);
        // 5 s in steps of 0.02 s makes about 250 fills; 240 leaves a small margin at the ends.
        ASSERT_GE(hud->fills.size(), 240u);
        for (size_t i = 1; i < hud->fills.size(); ++i) {
            // In each fill, first is the time stayed so far and second is the full stay of 5 s.
            // Equal gaps of 0.02 show that no step was skipped or counted twice.
            EXPECT_NEAR(hud->fills[i].first - hud->fills[i - 1].first, 0.02f, 1e-4f) << "fill " << i;
            EXPECT_FLOAT_EQ(hud->fills[i].second, 5.0f);
        }
        EXPECT_GE(stop->currentStayTime, 5.0f);
        EXPECT_TRUE(stop->stayCompleted());
    }
}

TEST_F(BusStop, BackingOutHidesTheProgressAndDrivingBackInRestartsFromZero) {
    game::ParkingController* stop = makeStop();
    eng::GameObject* bus = makeBus(4);
    placeBus(bus, 4);
    seconds(3.0);
    EXPECT_NEAR(stop->currentStayTime, 3.0f, 0.1f);

    placeBus(bus, 3);
    frames(2);
    EXPECT_FALSE(stop->isVehicleStayInParking);
    ASSERT_FALSE(hud->fills.empty());
    // Hiding the sprite is itself reported as a fill, so the last entry falls from about 3 to 0
    // instead of the list just ending.
    EXPECT_FLOAT_EQ(hud->fills.back().first, 0.0f) << "leaving hides the progress sprite";
    const size_t fillsWhenOut = hud->fills.size();
    seconds(3.0);
    EXPECT_EQ(hud->fills.size(), fillsWhenOut) << "no progress while only three are inside";
    EXPECT_EQ(hud->doorOpens, 0);

    placeBus(bus, 4);
    frames(2);
    EXPECT_TRUE(stop->isVehicleStayInParking);
    EXPECT_LT(stop->currentStayTime, 0.1f) << "the stay starts again from zero";
    // A timer that had resumed from 3 s would open the doors after about 2 s, well outside the
    // tolerance.
    EXPECT_NEAR(secondsUntilDoorsOpen(10.0), 5.0, 0.1);
}

TEST_F(BusStop, AFurtherColliderEnteringRestartsTheTimer) {
    game::ParkingController* stop = makeStop("Stop", true, 5);
    eng::GameObject* bus = makeBus(5);
    placeBus(bus, 4);
    seconds(3.0);
    EXPECT_NEAR(stop->currentStayTime, 3.0f, 0.1f);
    // Four inside is already enough, so the timer stands near 3 s when the fifth collider enters.
    // The doors then open about 8 s after the first arrival instead of 5 s.
    placeBus(bus, 5);
    frames(2);
    EXPECT_EQ(stop->triggerCounter, 5);
    EXPECT_LT(stop->currentStayTime, 0.1f);
    EXPECT_NEAR(secondsUntilDoorsOpen(10.0), 5.0, 0.1);
}

TEST_F(BusStop, TouchingHidesTheTouchMarkerAndCompletingHidesEverythingAndClosesTheZone) {
    game::ParkingController* stop = makeStop();
    eng::GameObject& stopObject = stop->gameObject();
    // Something that is not the bus does not count.
    eng::GameObject* stranger = engine->createObject("Stranger");
    stranger->transform().setPosition({0, 1, 3});
    auto* strangerBody = stranger->addComponent<eng::Rigidbody>();
    // Without gravity or sleep the body stays put and stays simulated, so a count of zero cannot
    // come from it having dropped out of the zone or gone to rest.
    strangerBody->useGravity = false;
    strangerBody->allowSleep = false;
    stranger->addComponent<eng::BoxCollider>();
    frames(3);
    EXPECT_EQ(stop->triggerCounter, 0);
    EXPECT_TRUE(stopObject.child(2)->activeSelf());

    eng::GameObject* bus = makeBus(4);
    placeBus(bus, 1);
    frames(2);
    EXPECT_EQ(stop->triggerCounter, 1);
    EXPECT_FALSE(stopObject.child(2)->activeSelf()) << "the touch marker goes at the first touch";
    EXPECT_TRUE(stopObject.child(0)->activeSelf());
    EXPECT_TRUE(stopObject.child(1)->activeSelf());

    placeBus(bus, 4);
    ASSERT_LT(secondsUntilDoorsOpen(10.0), 10.0);
    frames(1);
    for (size_t i = 0; i < stopObject.childCount(); ++i) {
        EXPECT_FALSE(stopObject.child(i)->activeSelf()) << "child " << i;
    }
    EXPECT_EQ(stopObject.getComponent<eng::BoxCollider>(), nullptr) << "the zone's colliders are destroyed";
    EXPECT_EQ(stopObject.getComponent<eng::MiniMapMarker>(), nullptr) << "the marker is removed";
    // Driving away reports nothing more.
    const int counted = stop->triggerCounter;
    placeBus(bus, 0);
    frames(3);
    EXPECT_EQ(stop->triggerCounter, counted);
}

TEST_F(BusStop, WithBothListsEmptyTheStopHandsOverOrCompletesTheLevel) {
    struct Case {
        const char* name;
        bool hasNext;
    };
    for (const Case& c : {Case{"next stop", true}, Case{"last stop", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        game::ParkingController* stop = makeStop();
        game::ParkingController* next = makeStop("NextStop", false);
        // 200 units away, the next zone does not contain the bus still parked at the first stop,
        // so it cannot start a stay of its own.
        next->gameObject().transform().setPosition({0, 0, 200});
        if (c.hasNext) {
            stop->nextParkingLot = &next->gameObject();
        }
        eng::GameObject* bus = makeBus(4);
        placeBus(bus, 4);
        ASSERT_LT(secondsUntilDoorsOpen(10.0), 10.0);
        // With no passengers to wait for, a single frame after the opening is enough for the whole
        // outcome to be in place.
        frames(1);
        EXPECT_EQ(hud->doorOpens, 1);
        if (c.hasNext) {
            EXPECT_EQ(hud->doorCloses, 1) << "the doors open and close at once";
            EXPECT_TRUE(hud->completeDelays.empty());
            EXPECT_TRUE(next->gameObject().activeSelf());
            EXPECT_FALSE(stop->gameObject().activeSelf());
            EXPECT_FALSE(bus->getComponent<eng::Rigidbody>()->isKinematic()) << "the bus is given back";
        } else {
            EXPECT_EQ(hud->doorCloses, 0) << "the doors stay open";
            ASSERT_EQ(hud->completeDelays.size(), 1u);
            EXPECT_FLOAT_EQ(hud->completeDelays[0], 5.0f);
            EXPECT_TRUE(stop->gameObject().activeSelf());
        }
    }
}

TEST_F(BusStop, ABusWithoutVehicleControllerStartsNoExchange) {
    game::ParkingController* stop = makeStop();
    eng::GameObject* bus = makeBus(4);
    engine->destroy(vehicle);
    // The hud's reference goes together with the component, so the bus cannot be reached that way
    // either. The stay itself counts colliders, which is why the doors are still expected to open.
    hud->bus = eng::ObjectRef();
    stop->passengersUp.push_back(makePassenger("P", {-4, 0, 2}));
    placeBus(bus, 4);
    ASSERT_LT(secondsUntilDoorsOpen(10.0), 10.0);
    seconds(3.0);
    EXPECT_EQ(hud->doorCloses, 0);
    EXPECT_EQ(stop->upCounter, 0);
    EXPECT_EQ(stop->passengersUp[0]->parent(), nullptr) << "the passenger stays at the stop";
    EXPECT_TRUE(stop->gameObject().activeSelf());
}

} // namespace
