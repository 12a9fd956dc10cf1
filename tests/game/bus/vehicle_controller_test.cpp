/*
 * Checks the bus component by itself, without a stop: which animation each door gets, how seats
 * are drawn, and how the chosen bus sets the body colour. The door tests add door objects and
 * controllers to the bus from the fixture, then call OpenDoors and CloseDoors directly. The seat
 * tests call getInSideTheVehiclePath, which marks the seat it returns as taken, so results depend
 * on the calls made before. The colour test has to fill in its fields before the first frame, when
 * the colour is applied.
 */
#include "bus_test_support.h"

#include "engine/motion/animation_library.h"

#include <set>

using bus_test::BusFixture;

namespace {

class BusVehicle : public BusFixture {
protected:
    /// A bus with `doorCount` doors, each a child object with a disabled animator, and the four
    /// door controllers.
    std::vector<eng::GameObject*> addDoors(eng::GameObject* bus, int doorCount) {
        std::vector<eng::GameObject*> out;
        eng::GameObject* frame = engine->createObject("Doors", bus);
        for (int i = 0; i < doorCount; ++i) {
            eng::GameObject* d = engine->createObject("Door" + std::to_string(i), frame);
            d->transform().setLocalPosition({0, 0, 3.0f * static_cast<float>(i)});
            // Starting disabled lets the tests see that opening the doors is what switches the
            // animator on.
            d->addComponent<eng::Animator>()->setEnabled(false);
            vehicle->doors.push_back(d);
            out.push_back(d);
        }
        // Emptied first so that the four names stand at positions 0 to 3, opening pair before
        // closing pair.
        vehicle->doorOpenCloseAnimatior.clear();
        for (const char* name :
             {"door_open_first", "door_open_second", "door_close_first", "door_close_second"}) {
            vehicle->doorOpenCloseAnimatior.push_back({name});
        }
        return out;
    }
};

TEST_F(BusVehicle, DoorsSplitIntoHalvesWithTheMiddleDoorInTheSecondHalf) {
    struct Case {
        int doors;
        std::vector<int> firstHalf; // doors expected to take the first-half controllers
    };
    // A door is in the first half when its index is below the door count divided by two, rounded
    // down: with 5 doors that is 2, so doors 0 and 1 are first and door 2, the middle one, falls
    // in the second half. A single door gives 0 and therefore also belongs to the second half.
    for (const Case& c : {Case{1, {}}, Case{2, {0}}, Case{3, {0}}, Case{4, {0, 1}}, Case{5, {0, 1}}}) {
        SCOPED_TRACE(std::to_string(c.doors) + " doors");
        TearDown();
        SetUp();
        eng::GameObject* bus = makeBus(4);
        std::vector<eng::GameObject*> doors = addDoors(bus, c.doors);
        const std::set<int> first(c.firstHalf.begin(), c.firstHalf.end());
        vehicle->OpenDoors();
        for (int i = 0; i < c.doors; ++i) {
            auto* a = doors[static_cast<size_t>(i)]->getComponent<eng::Animator>();
            EXPECT_TRUE(a->enabled()) << "door " << i;
            EXPECT_EQ(a->controllerName(), first.count(i) ? "door_open_first" : "door_open_second")
                << "door " << i;
        }
        // Runs on the doors just opened, so this also shows that the controllers are replaced and
        // that the split is the same both ways.
        vehicle->CloseDoors();
        for (int i = 0; i < c.doors; ++i) {
            auto* a = doors[static_cast<size_t>(i)]->getComponent<eng::Animator>();
            EXPECT_TRUE(a->enabled()) << "door " << i;
            EXPECT_EQ(a->controllerName(), first.count(i) ? "door_close_first" : "door_close_second")
                << "door " << i;
        }
    }
}

TEST_F(BusVehicle, DoorsVisiblySlideOpenAndShut) {
    eng::GameObject* bus = makeBus(4);
    std::vector<eng::GameObject*> doors = addDoors(bus, 2);
    // Positions are compared with these starting values because the doors stand at different
    // places along z; only the shift matters.
    const glm::vec3 closed0 = doors[0]->transform().localPosition();
    const glm::vec3 closed1 = doors[1]->transform().localPosition();
    vehicle->OpenDoors();
    seconds(1.0);
    // The halves slide apart: with two doors, door 0 moves by -1 along x and door 1 by +1, and one
    // second is enough for the full travel.
    EXPECT_NEAR(doors[0]->transform().localPosition().x - closed0.x, -1.0f, 0.01f);
    EXPECT_NEAR(doors[1]->transform().localPosition().x - closed1.x, 1.0f, 0.01f);
    vehicle->CloseDoors();
    seconds(1.0);
    EXPECT_LT(glm::distance(doors[0]->transform().localPosition(), closed0), 0.01f);
    EXPECT_LT(glm::distance(doors[1]->transform().localPosition(), closed1), 0.01f);
}

TEST_F(BusVehicle, WithOneFreeSeatLeftTheSearchAlwaysReturnsItAndThenNothing) {
    for (int freeSeat = 0; freeSeat < 4; ++freeSeat) {
        SCOPED_TRACE("free seat " + std::to_string(freeSeat));
        TearDown();
        SetUp();
        eng::GameObject* bus = makeBus(4, 4);
        // With all but one seat taken, a random draw has just one valid result, which makes the
        // outcome predictable. Trying each position in turn covers the first and last index, where
        // an error in the range of the draw would show.
        vehicle->ocupiedSeatList.assign(4, true);
        vehicle->ocupiedSeatList[static_cast<size_t>(freeSeat)] = false;
        eng::WaypointPath* path = vehicle->getInSideTheVehiclePath();
        ASSERT_NE(path, nullptr);
        // The seat index is also the child index under EntrancePaths, so the two have to stay in
        // the same order.
        EXPECT_EQ(&path->gameObject(), bus->findChild("EntrancePaths")->child(static_cast<size_t>(freeSeat)));
        EXPECT_EQ(vehicle->randIndex, freeSeat);
        EXPECT_TRUE(vehicle->ocupiedSeatList[static_cast<size_t>(freeSeat)]);
        // Every seat taken: the search gives up instead of drawing forever.
        EXPECT_EQ(vehicle->getInSideTheVehiclePath(), nullptr);
        EXPECT_EQ(vehicle->freeSeatCount(), 0);
    }
}

TEST_F(BusVehicle, SeatsAreHandedOutOnceEachInRandomOrder) {
    eng::GameObject* bus = makeBus(4, 6);
    std::set<eng::GameObject*> given;
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        eng::WaypointPath* path = vehicle->getInSideTheVehiclePath();
        ASSERT_NE(path, nullptr);
        // insert reports false for a path already in the set, which is how a repeated seat is
        // noticed.
        EXPECT_TRUE(given.insert(&path->gameObject()).second) << "seat given twice";
        order.push_back(vehicle->randIndex);
    }
    EXPECT_EQ(given.size(), 6u);
    EXPECT_EQ(vehicle->getInSideTheVehiclePath(), nullptr);
    // Only one of the 720 possible orders of six seats is ascending, so a sorted result points to
    // seats handed out in list order.
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end())) << "seats are drawn at random";
    (void)bus;
}

TEST_F(BusVehicle, TheChosenBusPicksTheBodyColourForBodyAndGlass) {
    const std::vector<eng::Color32> colours = {
        {200, 30, 30, 255}, {30, 120, 220, 255}, {250, 200, 20, 255}, {40, 170, 80, 255}};
    // Runs one past the last colour: indexes 0 to 3 have an entry and 4 has none, which exercises
    // the range check.
    for (int chosen = 0; chosen <= 4; ++chosen) {
        SCOPED_TRACE("bus " + std::to_string(chosen));
        TearDown();
        SetUp();
        // A static value that belongs to no object, so it is set for each case after SetUp and
        // before the bus starts.
        game::GameContants::currentVehicle = chosen;
        eng::GameObject* bus = makeBus(4);
        auto* body = engine->createObject("Body", bus)->addComponent<eng::MeshRenderer>();
        auto* glass = engine->createObject("Glass", bus)->addComponent<eng::MeshRenderer>();
        const eng::Color before = body->color();
        vehicle->VehicleBodyColors = colours;
        vehicle->BusBody = body;
        vehicle->BusGlass = glass;
        frames(1); // the colour is applied when the bus starts
        if (chosen < 4) {
            const eng::Color want = colours[static_cast<size_t>(chosen)].toColor();
            EXPECT_EQ(body->color(), want);
            EXPECT_EQ(glass->color(), want);
        } else {
            EXPECT_EQ(body->color(), before) << "an unknown bus leaves the colour alone";
        }
    }
}

} // namespace
