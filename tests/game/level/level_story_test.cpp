// Each level's objective text, its stops and who boards and alights there tell one story: a level
// that asks to pick passengers up lets nobody off, one that asks to drop them lets everyone off who
// rode, and nobody gets off who did not board or ride from the start.
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/level/level_loader.h"
#include "level_fixture.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

using game::GameContants;
using level_test::LevelFixture;

namespace {

enum class Story {
    ParkAtOneStop,      ///< "Park The Bus At Next Bus Stop": one stop
    PickUpOnly,         ///< "Kindly Pick Them": boardings, nobody alights
    PickUpThenDrop,     ///< "Pick ... From X And Drop Them At/Near Y": boarding stops, then alighting stops
    DropAtDestinations, ///< "... Drop Them To Their Destinations": everybody who rides gets off somewhere
    CarryBetweenStops,  ///< "Carry Different Passengers On Different Bus Stops": boardings at several stops
};

struct LevelStory {
    int level;
    Story story;
    const char* objectiveStart; ///< the objective's first words, to keep the table honest
};

const LevelStory kStories[] = {
    {0, Story::ParkAtOneStop, "Drive A Test Drive"},
    {1, Story::PickUpThenDrop, "Pick Passengers From Sea View"},
    {2, Story::PickUpThenDrop, "Pick Passengers From Beach"},
    {3, Story::PickUpOnly, "Passengers Are Awaiting"},
    {4, Story::DropAtDestinations, "Pick Passengers And Drop Them"},
    {5, Story::CarryBetweenStops, "Carry Different Passengers"},
    {6, Story::DropAtDestinations, "Pick Passengers And Drop Them"},
    {7, Story::PickUpThenDrop, "Pick Passengers From Sea View"},
    {8, Story::PickUpThenDrop, "Pick Passengers From Beach"},
    {9, Story::DropAtDestinations, "Pick Passengers And Drop Them"},
};

// The city bus's side windows, metres above its origin.
constexpr float kWindowBottom = 1.5f, kWindowTop = 2.72f;

class LevelStoryTest : public LevelFixture, public ::testing::WithParamInterface<LevelStory> {};

TEST_P(LevelStoryTest, ObjectiveStopsAndPassengersAgree) {
    const LevelStory& s = GetParam();
    ASSERT_EQ(GameContants::objectivesText[s.level].rfind(s.objectiveStart, 0), 0u)
        << "the table no longer matches the objective of level " << s.level;
    openLevel(s.level);
    eng::GameObject& content = *engine->findObjectOfType<game::LevelLoader>()->levelContent();

    // Riders sit in the bus from its first frame.
    std::set<eng::GameObject*> onBoard;
    std::function<void(eng::GameObject&)> findRiders = [&](eng::GameObject& o) {
        if (auto* p = o.getComponent<game::PassengerArrival>(); p && p->seatAtStart >= 0) {
            onBoard.insert(&o);
        }
        for (size_t i = 0; i < o.childCount(); ++i) {
            findRiders(*o.child(i));
        }
    };
    findRiders(*engine->findByPath("Bus"));
    findRiders(content);
    const size_t riders = onBoard.size();
    // They sit where the side windows show them: head and shoulders in the window band.
    frames(60);
    const eng::Transform& bus = engine->findByPath("Bus")->transform();
    for (eng::GameObject* rider : onBoard) {
        SCOPED_TRACE(rider->name());
        eng::GameObject* head = rider->findChild("Body/Head");
        ASSERT_TRUE(head);
        EXPECT_TRUE(rider->activeInHierarchy());
        const glm::vec3 at = bus.inverseTransformPoint(head->transform().position());
        EXPECT_LT(std::abs(at.x), 1.2f) << "inside the bus";
        EXPECT_LT(std::abs(at.z), 5.6f);
        EXPECT_GT(at.y, kWindowBottom + 0.3f) << "seen through the side windows";
        EXPECT_LT(at.y, kWindowTop);
    }

    // The stops in chain order.
    std::vector<game::ParkingController*> stops;
    for (eng::GameObject* o = content.findChild("BusStops/BusStop1"); o;
         o = o->getComponent<game::ParkingController>()->nextParkingLot.get()) {
        stops.push_back(o->getComponent<game::ParkingController>());
    }
    ASSERT_FALSE(stops.empty());

    int boardingStops = 0, alightingStops = 0, alighted = 0, boarded = 0;
    bool boardedAfterFirstDrop = false;
    for (game::ParkingController* stop : stops) {
        for (const eng::ObjectRef& p : stop->passengersDown) {
            EXPECT_EQ(onBoard.erase(p.get()), 1u) << p->name() << " gets off without having ridden";
            ++alighted;
        }
        if (!stop->passengersUp.empty() && alightingStops > 0) {
            boardedAfterFirstDrop = true;
        }
        for (const eng::ObjectRef& p : stop->passengersUp) {
            EXPECT_TRUE(onBoard.insert(p.get()).second) << p->name() << " boards twice";
            ++boarded;
        }
        boardingStops += stop->passengersUp.empty() ? 0 : 1;
        alightingStops += stop->passengersDown.empty() ? 0 : 1;
    }
    EXPECT_GT(boarded, 0) << "every level has somebody to pick up";

    switch (s.story) {
    case Story::ParkAtOneStop:
        EXPECT_EQ(stops.size(), 1u);
        break;
    case Story::PickUpOnly:
        EXPECT_EQ(alighted, 0) << "nobody is dropped";
        EXPECT_GE(boardingStops, 2) << "passengers await at the stops";
        break;
    case Story::PickUpThenDrop:
        EXPECT_FALSE(boardedAfterFirstDrop) << "picked up first, then dropped";
        EXPECT_TRUE(onBoard.empty()) << "everybody picked up is dropped";
        EXPECT_EQ(alighted, boarded + static_cast<int>(riders));
        break;
    case Story::DropAtDestinations:
        EXPECT_TRUE(onBoard.empty()) << "everybody reaches a destination";
        EXPECT_GE(alightingStops, 2) << "destinations, not one";
        break;
    case Story::CarryBetweenStops:
        EXPECT_TRUE(onBoard.empty());
        EXPECT_GE(boardingStops, 2) << "different passengers at different stops";
        EXPECT_GE(alightingStops, 2);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelStoryTest, ::testing::ValuesIn(kStories),
                         [](const ::testing::TestParamInfo<LevelStory>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

} // namespace
