#include "app/autopilot_roads.h"
#include "app/autopilot_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using app::route::Target;

namespace {

std::string order(const std::vector<Target>& route) {
    std::string s;
    for (const Target& t : route) {
        s += (t.kind == Target::Kind::Checkpoint ? "C" : "S") + std::to_string(t.chainIndex) + " ";
    }
    return s;
}

TEST(AutopilotRoute, StopsGoIntoTheLegWhereTheyLieAndNeverBehindTheLastCheckpoint) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> checkpoints;
        std::vector<glm::vec2> stops;
        const char* expected;
    };
    const Case cases[] = {
        {"a stop between two checkpoints", {{0, 35}, {0, 150}}, {{0, 90}}, "C0 S0 C1 "},
        {"a stop before the first checkpoint", {{0, 35}, {0, 150}}, {{0, 10}}, "S0 C0 C1 "},
        {"a stop beyond the last checkpoint still comes before it",
         {{0, 35}, {0, 100}},
         {{0, 140}},
         "C0 S0 C1 "},
        {"stops keep their chain order even when the second lies nearer",
         {{0, 50}, {0, 200}},
         {{0, 120}, {0, 20}},
         "C0 S0 S1 C1 "},
        {"two stops in one leg", {{0, 200}}, {{0, 50}, {0, 100}}, "S0 S1 C0 "},
        {"around a corner", {{0, 50}, {50, 50}, {50, 0}}, {{30, 50}, {50, 20}}, "C0 S0 C1 S1 C2 "},
        {"only stops", {}, {{0, 40}, {0, 80}}, "S0 S1 "},
        {"only checkpoints", {{0, 40}, {0, 80}}, {}, "C0 C1 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order(app::route::mergeChains({0, 0}, c.checkpoints, c.stops)), c.expected) << c.what;
    }
}

TEST(AutopilotRoute, PursuitSteersTowardsTheGoalsSide) {
    // Heading +z; the bus's right is -x.
    const glm::vec2 rear(0, 0), forward(0, 1);
    EXPECT_NEAR(app::route::pursuitSteer(rear, forward, {0, 10}, 6, 38), 0.0f, 1e-5f);
    EXPECT_GT(app::route::pursuitSteer(rear, forward, {-3, 10}, 6, 38), 0.1f) << "goal on the right";
    EXPECT_LT(app::route::pursuitSteer(rear, forward, {3, 10}, 6, 38), -0.1f) << "goal on the left";
    EXPECT_EQ(app::route::pursuitSteer(rear, forward, {-2, -10}, 6, 38), 1.0f) << "behind, on the right";
    // The same geometry needs more of a smaller steering limit.
    EXPECT_GT(app::route::pursuitSteer(rear, forward, {-3, 10}, 6, 12),
              app::route::pursuitSteer(rear, forward, {-3, 10}, 6, 38));
}

TEST(AutopilotRoute, GovernorBrakesInTimeForEverySlowPointAhead) {
    using app::route::SpeedPoint;
    EXPECT_FLOAT_EQ(app::route::governedSpeedKmh({}, 36, 1.5f), 36.0f);
    // Standing at 0 m from a stop: no speed at all; far from it the cruise speed.
    EXPECT_FLOAT_EQ(app::route::governedSpeedKmh({{0, 0}}, 36, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(app::route::governedSpeedKmh({{200, 0}}, 36, 1.5f), 36.0f);
    // v^2 = 2 a d: 12 m at 1.5 m/s^2 allows 6 m/s.
    EXPECT_NEAR(app::route::governedSpeedKmh({{12, 0}, {100, 12}}, 36, 1.5f), 6.0f * 3.6f, 1e-3f);
    // A right angle is slower than a gentle bend, which keeps the cruise speed.
    const float pi = 3.14159265f;
    EXPECT_FLOAT_EQ(app::route::cornerSpeedKmh(pi / 2, 36, 12), 12.0f);
    EXPECT_FLOAT_EQ(app::route::cornerSpeedKmh(0.1f, 36, 12), 36.0f);
    EXPECT_NEAR(app::route::turnAngle({0, 0}, {0, 10}, {10, 10}), pi / 2, 1e-5f);
    EXPECT_NEAR(app::route::turnAngle({0, 0}, {0, 10}, {0, 20}), 0.0f, 1e-5f);
}

TEST(AutopilotRoute, PointAlongWalksThePathAndGoesOnPastItsEnd) {
    const std::vector<glm::vec2> path{{0, 0}, {0, 10}, {10, 10}};
    const glm::vec2 a = app::route::pointAlong(path, 15);
    EXPECT_NEAR(a.x, 5.0f, 1e-5f);
    EXPECT_NEAR(a.y, 10.0f, 1e-5f);
    const glm::vec2 b = app::route::pointAlong(path, 25);
    EXPECT_NEAR(b.x, 15.0f, 1e-5f);
    EXPECT_NEAR(b.y, 10.0f, 1e-5f);
    const glm::vec2 c = app::route::pointAlong({{3, 4}}, 10);
    EXPECT_EQ(c, glm::vec2(3, 4));
}

std::vector<app::route::RoadMap::Triangle> rectangle(glm::vec2 lo, glm::vec2 hi) {
    return {{lo, {hi.x, lo.y}, hi}, {lo, hi, {lo.x, hi.y}}};
}

TEST(AutopilotRoads, AWayRoundACornerKeepsToTheRoads) {
    // An L of 12 m roads: north along x = 0 from z = -10 to 106, then east along z = 100 to x = 100.
    auto roads = rectangle({-6, -10}, {6, 106});
    const auto east = rectangle({-6, 94}, {100, 106});
    roads.insert(roads.end(), east.begin(), east.end());
    const app::route::RoadMap map(roads);
    ASSERT_FALSE(map.empty());
    EXPECT_TRUE(map.onRoad({0, 50}));
    EXPECT_FALSE(map.onRoad({50, 50})) << "inside the block";

    const glm::vec2 from(-3, 0), to(90, 97);
    const auto way = map.findWay(from, to);
    ASSERT_GE(way.size(), 2u) << "the straight line crosses the block";
    EXPECT_EQ(way.back(), to);
    glm::vec2 at = from;
    for (const glm::vec2& p : way) {
        for (int s = 1; s <= 20; ++s) {
            const glm::vec2 q = at + (p - at) * (static_cast<float>(s) / 20.0f);
            EXPECT_TRUE(map.onRoad(q)) << "the way leaves the road at " << q.x << ", " << q.y;
        }
        at = p;
    }
    // Along one road it is straight on.
    EXPECT_EQ(map.findWay({-3, 0}, {-3, 80}).size(), 1u);
    // Without roads, or far from any, the way is the straight line.
    EXPECT_EQ(app::route::RoadMap({}).findWay(from, to).size(), 1u);
    EXPECT_EQ(map.findWay({300, 300}, to).size(), 1u);
}

TEST(AutopilotRoads, ClearanceCountsCellsToTheNearestCellOffTheRoadDiagonalsIncluded) {
    // 2 m cells. A 40 m wide road (cell centres at x = 1, 3, ... 39), and an L of 12 m roads whose
    // inner corner has an off-road cell (7, 93) diagonally next to the road cell (5, 95).
    const app::route::RoadMap wide(rectangle({0, 0}, {40, 200}));
    auto corner = rectangle({-6, -10}, {6, 106});
    const auto east = rectangle({-6, 94}, {100, 106});
    corner.insert(corner.end(), east.begin(), east.end());
    const app::route::RoadMap lmap(corner);
    struct Case {
        const app::route::RoadMap& map;
        glm::vec2 at;
        int clearance;
    };
    const Case cases[] = {
        {wide, {-1, 100}, 0}, {wide, {1, 100}, 1},  {wide, {3, 100}, 2},  {wide, {13, 100}, 7},
        {wide, {15, 100}, 8}, {wide, {21, 100}, 8}, {wide, {25, 100}, 8}, {wide, {27, 100}, 7},
        {wide, {39, 100}, 1}, {wide, {41, 100}, 0}, {wide, {21, 1}, 1},   {wide, {21, 5}, 3},
        {wide, {3, 3}, 2},    {wide, {5, 5}, 3},    {lmap, {7, 93}, 0},   {lmap, {5, 95}, 1},
        {lmap, {3, 97}, 2},   {lmap, {-1, 99}, 3},  {lmap, {-1, 50}, 3},  {lmap, {50, 101}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.map.clearance(c.at), c.clearance) << "at " << c.at.x << ", " << c.at.y;
    }
}

} // namespace
