// Every level of the gameplay scene, opened as a player opens it: its route chains are whole, its
// passengers fit the bus and get off only where they rode, everything the bus must reach lies in a
// lane of the town's streets, and no fail zone sits on anything the route needs.
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/vehicle_controller.h"
#include "game/level/check_point_controller.h"
#include "game/level/coins_collector.h"
#include "game/level/game_over.h"
#include "game/level/level_loader.h"
#include "game/level/route_guide.h"
#include "game/level/timer.h"
#include "game/traffic/vehicle_with_path_mover.h"
#include "level_fixture.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using game::GameContants;
using level_test::LevelFixture;

namespace {

// The town's grid: avenues along Z, streets along X, 12 m roads with a 6 m lane each way.
constexpr float kFirstAvenueX = -240.0f;
constexpr float kFirstStreetZ = -160.0f;
constexpr float kBlockMetres = 80.0f;
constexpr int kLines = 7;
constexpr float kLaneOffset = 3.0f;

float offRoadCentre(float v, float first) {
    float best = 1e9f;
    for (int i = 0; i < kLines; ++i) {
        best = std::min(best, std::fabs(v - (first + kBlockMetres * static_cast<float>(i))));
    }
    return best;
}

/// True when (x, z) lies within 1.5 m of a lane centre of an avenue or a street of the grid.
bool inALane(glm::vec3 p) {
    const float aside = 1.5f;
    const bool alongAvenue = std::fabs(offRoadCentre(p.x, kFirstAvenueX) - kLaneOffset) <= aside &&
                             p.z >= kFirstStreetZ - 6.0f && p.z <= kFirstStreetZ + 6 * kBlockMetres + 6.0f;
    const bool alongStreet = std::fabs(offRoadCentre(p.z, kFirstStreetZ) - kLaneOffset) <= aside &&
                             p.x >= kFirstAvenueX - 6.0f && p.x <= -kFirstAvenueX + 6.0f;
    return alongAvenue || alongStreet;
}

glm::vec3 zoneCentre(const eng::GameObject& o) {
    glm::vec3 c = o.transform().position();
    if (const auto* box = o.getComponent<eng::BoxCollider>()) {
        c += o.transform().rotation() * box->center;
    }
    return c;
}

bool insideBox(const eng::GameObject& zone, glm::vec3 world) {
    const auto* box = zone.getComponent<eng::BoxCollider>();
    if (!box) {
        return false;
    }
    const glm::vec3 local = zone.transform().inverseTransformPoint(world) - box->center;
    const glm::vec3 half = box->size * 0.5f;
    return std::fabs(local.x) <= half.x && std::fabs(local.z) <= half.z;
}

template <typename T>
std::vector<eng::GameObject*> withComponent(eng::GameObject& root) {
    std::vector<eng::GameObject*> out;
    std::function<void(eng::GameObject&)> walk = [&](eng::GameObject& o) {
        if (o.getComponent<T>()) {
            out.push_back(&o);
        }
        for (size_t i = 0; i < o.childCount(); ++i) {
            walk(*o.child(i));
        }
    };
    walk(root);
    return out;
}

/// Follows `next` from the only active member; fails the test on a second active member, a link
/// outside the set, a cycle, or members the chain never reaches.
std::vector<eng::GameObject*> chainFromActive(const std::vector<eng::GameObject*>& members,
                                              const std::function<eng::GameObject*(eng::GameObject&)>& next,
                                              const std::string& what) {
    std::vector<eng::GameObject*> chain;
    eng::GameObject* head = nullptr;
    for (eng::GameObject* m : members) {
        if (m->activeInHierarchy()) {
            EXPECT_EQ(head, nullptr) << what << ": more than one active at the start";
            head = m;
        }
    }
    EXPECT_NE(head, nullptr) << what << ": none active at the start";
    std::set<eng::GameObject*> seen;
    for (eng::GameObject* o = head; o; o = next(*o)) {
        if (!seen.insert(o).second) {
            ADD_FAILURE() << what << ": the chain runs in a circle at " << o->name();
            break;
        }
        EXPECT_NE(std::find(members.begin(), members.end(), o), members.end())
            << what << ": the chain leaves the level at " << o->name();
        chain.push_back(o);
    }
    EXPECT_EQ(chain.size(), members.size()) << what << ": the chain does not reach every member";
    return chain;
}

class LevelTemplates : public LevelFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LevelTemplates, RouteChainsPassengersAndPlacesHoldTogether) {
    const int level = GetParam();
    openLevel(level);
    auto* loader = engine->findObjectOfType<game::LevelLoader>();
    ASSERT_TRUE(loader && loader->levelContent());
    eng::GameObject& content = *loader->levelContent();
    EXPECT_EQ(content.name(), "Level" + std::to_string(level));

    auto* timer = content.getComponent<game::Timer>();
    ASSERT_TRUE(timer) << "the level brings its countdown";
    EXPECT_GT(timer->TimeToFinishThisLev, 30.0f);

    // The chain of gates; a last gate may hand over to an inert marker (below).
    auto nextGate = [](eng::GameObject& o) -> eng::GameObject* {
        eng::GameObject* n = o.getComponent<game::CheckPointController>()->nextCheckPoint.get();
        return n && n->getComponent<game::CheckPointController>() ? n : nullptr;
    };
    const auto checkpoints =
        chainFromActive(withComponent<game::CheckPointController>(content), nextGate, "checkpoints");
    const auto stops = chainFromActive(
        withComponent<game::ParkingController>(content),
        [](eng::GameObject& o) { return o.getComponent<game::ParkingController>()->nextParkingLot.get(); },
        "bus stops");
    ASSERT_FALSE(checkpoints.empty());
    ASSERT_FALSE(stops.empty());
    // With stops on the route the last stop ends the level: the last gate must not complete it, or a
    // driver could skip the last stop by driving past it.
    eng::GameObject* handOver =
        checkpoints.back()->getComponent<game::CheckPointController>()->nextCheckPoint.get();
    EXPECT_TRUE(handOver && !handOver->getComponent<game::CheckPointController>())
        << "the last gate hands over to an inert marker";
    EXPECT_FALSE(stops.back()->getComponent<game::ParkingController>()->nextParkingLot)
        << "the last stop completes the level";

    // Riders take their seats at the start; every boarding needs a seat nobody has taken.
    eng::GameObject* bus = engine->findByPath("Bus");
    ASSERT_TRUE(bus);
    auto* seats = bus->getComponent<game::VehicleController>();
    ASSERT_TRUE(seats);
    std::set<eng::GameObject*> onBoard;
    std::vector<eng::GameObject*> passengers = withComponent<game::PassengerArrival>(content);
    for (eng::GameObject* p : withComponent<game::PassengerArrival>(*bus)) {
        passengers.push_back(p); // riders sit in the bus from their first frame
    }
    for (eng::GameObject* p : passengers) {
        if (p->getComponent<game::PassengerArrival>()->seatAtStart >= 0) {
            onBoard.insert(p);
        }
    }
    EXPECT_EQ(seats->seatCount() - seats->freeSeatCount(), static_cast<int>(onBoard.size()))
        << "every rider has a seat of its own";
    int boardings = 0;
    std::set<eng::GameObject*> boarded;
    for (eng::GameObject* stop : stops) {
        const auto* pc = stop->getComponent<game::ParkingController>();
        EXPECT_FALSE(pc->passengersUp.empty() && pc->passengersDown.empty()) << stop->name() << " has nobody";
        for (const eng::ObjectRef& ref : pc->passengersDown) {
            ASSERT_TRUE(ref) << stop->name() << ": an alighting passenger is missing";
            EXPECT_EQ(onBoard.erase(ref.get()), 1u)
                << ref->name() << " gets off at " << stop->name() << " without being on the bus";
        }
        for (const eng::ObjectRef& ref : pc->passengersUp) {
            ASSERT_TRUE(ref) << stop->name() << ": a boarding passenger is missing";
            EXPECT_TRUE(boarded.insert(ref.get()).second) << ref->name() << " boards twice";
            EXPECT_TRUE(onBoard.insert(ref.get()).second) << ref->name() << " is already on the bus";
            EXPECT_LT(glm::distance(ref->transform().position(), stop->transform().position()), 8.0f)
                << ref->name() << " waits away from " << stop->name();
            ++boardings;
        }
    }
    EXPECT_LE(boardings, seats->freeSeatCount()) << "more boardings than free seats";

    // Everything the bus must reach is in a lane, and no fail zone covers it or the start.
    std::vector<eng::GameObject*> targets = checkpoints;
    targets.insert(targets.end(), stops.begin(), stops.end());
    for (eng::GameObject* coin : withComponent<game::CoinsCollector>(content)) {
        targets.push_back(coin);
    }
    const auto failZones = withComponent<game::GameOver>(content);
    EXPECT_GE(failZones.size(), 3u) << "closed roads and the water";
    const glm::vec3 start = bus->transform().position();
    EXPECT_TRUE(inALane(start)) << "start point";
    for (eng::GameObject* t : targets) {
        EXPECT_TRUE(inALane(zoneCentre(*t))) << t->name() << " is not in a lane";
    }
    for (eng::GameObject* zone : failZones) {
        EXPECT_FALSE(insideBox(*zone, start)) << zone->name() << " covers the start";
        for (eng::GameObject* t : targets) {
            EXPECT_FALSE(insideBox(*zone, zoneCentre(*t))) << zone->name() << " covers " << t->name();
        }
    }

    // The guide arrow shows the way from the first frame on.
    frames(2);
    auto* guide = engine->findObjectOfType<game::RouteGuide>();
    ASSERT_TRUE(guide);
    EXPECT_NE(guide->targetName(), "");
    EXPECT_TRUE(guide->arrow && guide->arrow->activeInHierarchy());
}

TEST_P(LevelTemplates, PathTrafficLoopsInTheRightHandLanesClearOfTheClosedRoads) {
    openLevel(GetParam());
    eng::GameObject& content = *engine->findObjectOfType<game::LevelLoader>()->levelContent();
    const auto vehicles = withComponent<game::VehicleWithPathMover>(content);
    EXPECT_GE(vehicles.size(), 2u) << "a few path-following vehicles on every level";
    const auto failZones = withComponent<game::GameOver>(content);
    std::vector<glm::vec3> startedAt;
    for (eng::GameObject* v : vehicles) {
        auto* mover = v->getComponent<eng::SplineMover>();
        ASSERT_TRUE(mover) << v->name();
        eng::WaypointPath* path = mover->pathComponent();
        ASSERT_TRUE(path) << v->name();
        EXPECT_TRUE(path->loop) << v->name() << " drives a loop";
        EXPECT_EQ(mover->loopMode, eng::LoopMode::Loop);
        const std::vector<glm::vec3> points = path->positions();
        ASSERT_GE(points.size(), 8u);
        for (size_t i = 0; i < points.size(); ++i) {
            // Every waypoint is in a lane, or is the corner of a turn where two lanes meet.
            const glm::vec3& p = points[i];
            EXPECT_TRUE(inALane(p)) << v->name() << " waypoint " << i;
            // On a straight stretch the oncoming lane lies on the left, 6 m off (right is -X of +Z).
            const glm::vec3 d = points[(i + 1) % points.size()] - p;
            const glm::vec3 before = p - points[(i + points.size() - 1) % points.size()];
            if (glm::dot(glm::normalize(d), glm::normalize(before)) > 0.99f) {
                const glm::vec3 left = glm::normalize(glm::vec3(d.z, 0.0f, -d.x));
                EXPECT_TRUE(inALane(p + left * 6.0f)) << v->name() << " waypoint " << i;
                EXPECT_FALSE(inALane(p - left * 6.0f))
                    << v->name() << " waypoint " << i << ": not in the right-hand lane";
            }
            for (float t = 0.0f; t < 1.0f; t += 0.1f) {
                for (eng::GameObject* zone : failZones) {
                    EXPECT_FALSE(insideBox(*zone, p + d * t))
                        << v->name() << " drives through " << zone->name();
                }
            }
        }
        startedAt.push_back(v->transform().position());
    }
    seconds(2.0);
    for (size_t i = 0; i < vehicles.size(); ++i) {
        EXPECT_FLOAT_EQ(vehicles[i]->getComponent<eng::SplineMover>()->speed, 15.0f);
        EXPECT_GT(glm::distance(vehicles[i]->transform().position(), startedAt[i]), 5.0f)
            << vehicles[i]->name() << " does not drive";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelTemplates, ::testing::Range(0, GameContants::kLevelCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

} // namespace
