/*
 * Runs a Recast-based navigation system end to end: bakes flat rectangles of ground into a navmesh
 * per area, places agents on it, steps them in fixed time slices and checks where they end up.
 * Tests share a fixture that owns the system and collects the errors it logs. The order is bake,
 * then add an agent, then set its destination, then update; a new bake of an area drops that
 * area's agents, which lets tests loop over cases with a single system. Expected values carry
 * small tolerances because the mesh approximates the ground and keeps a margin from its edges.
 */
#include "engine/core/log.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using eng::NavAgentId;
using eng::NavAgentParams;
using eng::NavArea;
using eng::NavBakeSettings;
using eng::NavTriangle;

// One simulated step, so a budget of 500 steps means 10 s of walking. Step limits in the tests
// follow from distance / speed / stepSeconds plus slack for starting and braking.
constexpr float stepSeconds = 0.02f;

/// A navigation system plus a record of the errors it logs.
class RecastNav : public ::testing::Test {
protected:
    // Console output is off because some tests provoke errors on purpose. The listener captures
    // this, so it has to be removed before the fixture's members are destroyed.
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            // Lower levels are dropped, so a warning does not fail a test that expects errors to
            // be empty.
            if (level == eng::LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
    }
    // Runs before the members are destroyed. Without the removal, the log would keep calling into
    // a dead fixture, and the errors of later tests would land in a destroyed vector.
    void TearDown() override {
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
    }

    // Flat ground between two (x, z) corners at height y. Since the whole rectangle has one
    // height, a test can read the plane's height from any of its triangles.
    static std::vector<NavTriangle> rect(float x0, float z0, float x1, float z1, float y, NavArea area) {
        std::vector<NavTriangle> out;
        eng::appendNavRect(out, {x0, z0}, {x1, z1}, y, area);
        return out;
    }
    static void append(std::vector<NavTriangle>& to, const std::vector<NavTriangle>& from) {
        to.insert(to.end(), from.begin(), from.end());
    }

    /// Steps until the agent arrives or maxSteps run out; returns the steps taken, or -1.
    int stepUntilArrived(NavAgentId id, int maxSteps) {
        // Counts from 1 and updates before it checks, so an agent that has already arrived gives
        // 1, not 0. Callers can therefore test for success with "> 0".
        for (int i = 1; i <= maxSteps; ++i) {
            nav.update(stepSeconds);
            if (nav.hasReachedDestination(id)) {
                return i;
            }
        }
        return -1;
    }

    // GoogleTest builds a new fixture for each test, so meshes and agents never carry over from
    // one test to another, only between the cases inside one.
    eng::RecastNavSystem nav;
    std::vector<std::string> errors;

private:
    // Handle from addListener, kept so that TearDown removes exactly this listener.
    int m_listener = 0;
};

// Starts are 100 m or more below the ground, yet addAgent has to find the mesh above them and put
// the agent there without moving it sideways.
TEST_F(RecastNav, AgentDroppedFarBelowIsLiftedOntoThePlaneAndWalksToItsDestination) {
    struct Case {
        const char* name;
        std::vector<NavTriangle> ground;
        glm::vec3 start;
        glm::vec3 destination;
        int maxSteps;
    };
    // Step budgets assume 3 m/s. 20 m take about 6.7 s or 334 steps, so 500 leave room; 180 m take
    // 60 s or 3000 steps, hence 4000. The raised case walks about 19.3 m and shows that heights
    // are not tied to y = 0.
    const Case cases[] = {
        {"20 m on one plane", rect(-30, -30, 30, 30, 0, NavArea::Sidewalk), {0, -100, 0}, {20, 0, 0}, 500},
        {"across several tiles",
         rect(-5, -100, 5, 100, 0, NavArea::Sidewalk),
         {0, -100, -90},
         {0, 0, 90},
         4000},
        {"raised plane", rect(-30, -30, 30, 30, 12, NavArea::Sidewalk), {3, -100, 3}, {-15, 12, 10}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(nav.bake(NavArea::Sidewalk, c.ground, NavBakeSettings{}));
        const float planeY = c.ground.front().a.y;
        NavAgentParams params;
        params.maxSpeed = 3.0f;
        const auto id = nav.addAgent(NavArea::Sidewalk, c.start, params);
        ASSERT_TRUE(id.has_value());
        const glm::vec3 placed = *nav.agentPosition(*id);
        // Navmesh points sit just above the surface, never below it: callers test "above the plane".
        EXPECT_GT(placed.y, planeY);
        // The point may sit at most one voxel height above the plane; the extra millimetre absorbs
        // float rounding.
        EXPECT_LE(placed.y, planeY + NavBakeSettings{}.cellHeight + 1e-3f);
        EXPECT_NEAR(placed.x, c.start.x, 0.01f);
        EXPECT_NEAR(placed.z, c.start.z, 0.01f);

        ASSERT_TRUE(nav.setDestination(*id, c.destination));
        // Asked before the first update: a destination just set must not count as reached, even
        // though the agent has not been stepped yet.
        EXPECT_FALSE(nav.hasReachedDestination(*id));
        nav.update(stepSeconds);
        // The state read at once is the one the single queries give.
        const auto walking = nav.agentState(*id);
        ASSERT_TRUE(walking.has_value());
        EXPECT_EQ(walking->position, *nav.agentPosition(*id));
        EXPECT_EQ(walking->velocity, nav.agentVelocity(*id));
        EXPECT_GT(glm::length(walking->velocity), 0.0f);
        EXPECT_FALSE(walking->reachedDestination);
        EXPECT_GT(stepUntilArrived(*id, c.maxSteps), 0);
        EXPECT_TRUE(nav.agentState(*id)->reachedDestination);
        const glm::vec3 end = *nav.agentPosition(*id);
        // Arrival is measured in x and z only, because the mesh point's height differs slightly
        // from the destination's. The height gets its own, looser check below.
        EXPECT_LE(glm::distance(glm::vec2(end.x, end.z), glm::vec2(c.destination.x, c.destination.z)),
                  params.arrivalDistance + 1e-3f);
        EXPECT_NEAR(end.y, planeY, 0.2f);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecastNav, AgentIsAcceptedOnlyWithNavmeshInsideItsSearchBox) {
    // Walkable square x, z in [0, 20]; the default search box reaches 5 m sideways and 150 m up and down.
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, rect(0, 0, 20, 20, 0, NavArea::Sidewalk), NavBakeSettings{}));
    struct Case {
        const char* name;
        NavArea area;
        glm::vec3 position;
        bool accepted;
    };
    // Distances beside the edge count from x = 20: x = 24 is 4 m out, or about 4.4 m from the mesh
    // with its margin, still within 5 m. x = 27 is out of reach. Both also start 100 m below, so
    // the sideways and vertical limits apply together.
    const Case cases[] = {
        {"on the plane", NavArea::Sidewalk, {10, 0, 10}, true},
        {"140 m below", NavArea::Sidewalk, {10, -140, 10}, true},
        {"140 m above", NavArea::Sidewalk, {10, 140, 10}, true},
        {"4 m beside the edge", NavArea::Sidewalk, {24, -100, 10}, true},
        {"160 m below", NavArea::Sidewalk, {10, -160, 10}, false},
        {"7 m beside the edge", NavArea::Sidewalk, {27, -100, 10}, false},
        {"area without a navmesh", NavArea::Road, {10, 0, 10}, false},
        {"not a number", NavArea::Sidewalk, {NAN, 0, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted agents stay in the system from case to case, so the count is compared with the
        // value just before the call. A refused agent must leave it unchanged.
        const size_t before = nav.agentCount();
        const auto id = nav.addAgent(c.area, c.position, NavAgentParams{});
        EXPECT_EQ(id.has_value(), c.accepted);
        EXPECT_EQ(nav.agentCount(), before + (c.accepted ? 1 : 0));
        if (id) {
            const glm::vec3 p = *nav.agentPosition(*id);
            EXPECT_NEAR(p.y, 0.0f, 0.2f);
            // The mesh keeps the baked agent radius (0.4 m) clear of the plane's edges.
            EXPECT_TRUE(p.x >= 0.3f && p.x <= 19.7f && p.z >= 0.3f && p.z <= 19.7f) << p.x << ", " << p.z;
        }
    }
    // A smaller search box refuses what the default one would take.
    NavAgentParams narrow;
    // The two probes fail on different axes: the first is inside the square but 100 m too low, the
    // second is at the right height but 2 m past the edge.
    narrow.searchHalfExtents = {1, 1, 1};
    EXPECT_FALSE(nav.addAgent(NavArea::Sidewalk, {10, -100, 10}, narrow).has_value());
    EXPECT_FALSE(nav.addAgent(NavArea::Sidewalk, {22, 0, 10}, narrow).has_value());
}

// Both bakes get the same triangles and differ only in the area asked for, so each mesh must pick
// out its own surfaces and treat the others as not walkable.
TEST_F(RecastNav, SidewalkAndRoadMeshesAreSeparate) {
    // Two sidewalks joined only by a road strip in x in [-6, 6].
    std::vector<NavTriangle> town;
    append(town, rect(-30, -10, -6, 10, 0, NavArea::Sidewalk));
    append(town, rect(-6, -10, 6, 10, 0, NavArea::Road));
    append(town, rect(6, -10, 30, 10, 0, NavArea::Sidewalk));
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, town, NavBakeSettings{}));
    NavBakeSettings roadSettings;
    roadSettings.agentRadius = 1.0f;
    ASSERT_TRUE(nav.bake(NavArea::Road, town, roadSettings));

    // Reaches just 0.5 m sideways. At the origin the nearest sidewalk is 6 m away, so a hit there
    // could only come from road surface baked into the sidewalk mesh.
    const glm::vec3 probe(0.5f, 1.0f, 0.5f);
    EXPECT_FALSE(nav.findNearest(NavArea::Sidewalk, {0, 0, 0}, probe).has_value());
    EXPECT_TRUE(nav.findNearest(NavArea::Road, {0, 0, 0}, probe).has_value());
    EXPECT_TRUE(nav.findNearest(NavArea::Sidewalk, {-20, 0, 0}, probe).has_value());
    EXPECT_FALSE(nav.findNearest(NavArea::Road, {-20, 0, 0}, probe).has_value());

    // The sidewalk agent heads for the far sidewalk but has no way across the road.
    const auto walker = nav.addAgent(NavArea::Sidewalk, {-20, -100, 0}, NavAgentParams{});
    ASSERT_TRUE(walker.has_value());
    // A destination that cannot be reached is still accepted, since it lies on the sidewalk mesh.
    // The agent then goes as far as its own side allows, and must not report arrival there.
    ASSERT_TRUE(nav.setDestination(*walker, {20, 0, 0}));
    NavAgentParams carParams;
    carParams.radius = 1.0f;
    const auto car = nav.addAgent(NavArea::Road, {0, -100, -8}, carParams);
    ASSERT_TRUE(car.has_value());
    // Beyond the road edge: snapped back onto the road.
    ASSERT_TRUE(nav.setDestination(*car, {8, 0, 8}));
    // Checked after each step rather than at the end, so that a brief crossing of the border is
    // caught too. 1000 steps are 20 s, and one update moves both the walker and the car.
    for (int i = 0; i < 1000; ++i) {
        nav.update(stepSeconds);
        ASSERT_LT(nav.agentPosition(*walker)->x, -6.0f) << "step " << i;
        const glm::vec3 carPosition = *nav.agentPosition(*car);
        ASSERT_TRUE(carPosition.x > -6.0f && carPosition.x < 6.0f) << "step " << i;
    }
    EXPECT_FALSE(nav.hasReachedDestination(*walker));
    // The walker starts at x = -20 and its mesh ends near -6.4, so passing -10 shows it did walk
    // towards the road instead of standing still, which would satisfy the border check as well.
    EXPECT_GT(nav.agentPosition(*walker)->x, -10.0f) << "walked to the end of its own sidewalk";
}

TEST_F(RecastNav, WalkableDistanceStopsWhereTheNavmeshEnds) {
    // A sidewalk strip 40 m long and 3 m wide along x.
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, rect(0, 0, 40, 3, 0, NavArea::Sidewalk), NavBakeSettings{}));
    // On the strip's centre line. With the 0.4 m margin the mesh spans about x 0.4 to 39.6 and z
    // 0.4 to 2.6, so the expected distances are 30 - 10 = 20, 39.6 - 10 = 29.6, 2.6 - 1.5 = 1.1
    // and 0 for the point itself.
    const glm::vec3 from(10, 0, 1.5f);
    struct Case {
        glm::vec3 to;
        float lo, hi;
    };
    // Along the strip the whole way; past its end up to the end (less the agent margin); across it
    // only to its side; from off the navmesh nowhere.
    const Case cases[] = {{{30, 0, 1.5f}, 19.9f, 20.1f},
                          {{60, 0, 1.5f}, 29.0f, 30.0f},
                          {{10, 0, 20}, 0.5f, 1.5f},
                          {{10, 0, 1.5f}, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        const float d = nav.walkableDistance(NavArea::Sidewalk, from, c.to);
        EXPECT_GE(d, c.lo) << c.to.x << " " << c.to.z;
        EXPECT_LE(d, c.hi) << c.to.x << " " << c.to.z;
    }
    // Starts 17 m beside the strip. The start is not pulled onto the mesh, so the result is 0
    // rather than a distance measured along the strip.
    EXPECT_EQ(nav.walkableDistance(NavArea::Sidewalk, {10, 0, 20}, {30, 0, 20}), 0.0f);
    EXPECT_EQ(nav.walkableDistance(NavArea::Road, from, {30, 0, 1.5f}), 0.0f) << "no road navmesh";
}

TEST_F(RecastNav, SurfaceOfAnotherAreaLyingOnAWalkablePlaneIsNotWalkable) {
    // A road plane under the whole scene with a sidewalk slab 15 cm above it on one side.
    std::vector<NavTriangle> scene = rect(-30, -10, 30, 10, 0, NavArea::Road);
    append(scene, rect(10, -10, 30, 10, 0.15f, NavArea::Sidewalk));
    NavBakeSettings roadSettings;
    roadSettings.agentRadius = 1.0f;
    ASSERT_TRUE(nav.bake(NavArea::Road, scene, roadSettings));
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, scene, NavBakeSettings{}));
    // Reaches 1 m up and down, far more than the 15 cm step. A miss on the road mesh under the
    // slab therefore means the covered road was left out, not that the probe fell short in height.
    const glm::vec3 probe(0.5f, 1.0f, 0.5f);
    EXPECT_TRUE(nav.findNearest(NavArea::Road, {-10, 0, 0}, probe).has_value());
    EXPECT_FALSE(nav.findNearest(NavArea::Road, {20, 0.15f, 0}, probe).has_value());
    const auto onSidewalk = nav.findNearest(NavArea::Sidewalk, {20, 0.15f, 0}, probe);
    ASSERT_TRUE(onSidewalk.has_value());
    // The tolerance is smaller than the slab's 0.15 m, so a point on the road plane at y = 0 would
    // fail.
    EXPECT_NEAR(onSidewalk->y, 0.15f, 0.1f);
}

TEST_F(RecastNav, AgentsWalkingAtEachOtherPassWithoutOverlapping) {
    // A corridor 8 m wide; the two agents start face to face on its centre line. Agents in low detail
    // must still get past each other, not block each other for good.
    for (const bool lowDetail : {false, true}) {
        SCOPED_TRACE(lowDetail ? "low detail" : "full detail");
        // Baking again in the second round also removes the first round's two agents, which would
        // otherwise stand in the corridor.
        ASSERT_TRUE(
            nav.bake(NavArea::Sidewalk, rect(-20, -4, 20, 4, 0, NavArea::Sidewalk), NavBakeSettings{}));
        NavAgentParams params;
        params.radius = 0.4f;
        params.maxSpeed = 2.0f;
        const auto a = nav.addAgent(NavArea::Sidewalk, {-10, 0, 0}, params);
        const auto b = nav.addAgent(NavArea::Sidewalk, {10, 0, 0}, params);
        ASSERT_TRUE(a && b);
        nav.setLowDetail(*a, lowDetail);
        nav.setLowDetail(*b, lowDetail);
        // Each agent heads for the other's starting point, so their straight paths coincide and
        // neither can arrive without giving way.
        ASSERT_TRUE(nav.setDestination(*a, {10, 0, 0}));
        ASSERT_TRUE(nav.setDestination(*b, {-10, 0, 0}));
        float closest = 1e9f;
        float sideStep = 0.0f;
        int steps = 0;
        // Ends early only when both report arrival in the same check. The 20 m take 10 s at 2 m/s,
        // or 500 steps, so 1500 leave ample time for the detour.
        for (; steps < 1500 && !(nav.hasReachedDestination(*a) && nav.hasReachedDestination(*b)); ++steps) {
            nav.update(stepSeconds);
            const glm::vec3 pa = *nav.agentPosition(*a);
            const glm::vec3 pb = *nav.agentPosition(*b);
            closest = std::min(closest, glm::distance(pa, pb));
            // Both start at z = 0, so the largest |z| is how far either one left the centre line.
            sideStep = std::max({sideStep, std::abs(pa.z), std::abs(pb.z)});
        }
        EXPECT_LT(steps, 1500) << "both agents arrive";
        // Centres closer than two radii would mean overlap. The factor 0.9 allows slight contact:
        // 2 * 0.4 * 0.9 = 0.72 m.
        EXPECT_GE(closest, 2.0f * params.radius * 0.9f);
        EXPECT_GT(sideStep, params.radius) << "they stepped aside";
    }
}

TEST_F(RecastNav, MaxSpeedBoundsTheAgentsVelocity) {
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, rect(-30, -5, 30, 5, 0, NavArea::Sidewalk), NavBakeSettings{}));
    NavAgentParams params;
    params.maxSpeed = 1.5f;
    const auto id = nav.addAgent(NavArea::Sidewalk, {-25, 0, 0}, params);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(nav.setDestination(*id, {25, 0, 0}));
    float fastest = 0.0f;
    // 200 steps are 4 s, at most 6 m of the 50 m route, so the agent is never slowed by its
    // destination while its speed is sampled.
    for (int i = 0; i < 200; ++i) {
        nav.update(stepSeconds);
        fastest = std::max(fastest, glm::length(nav.agentVelocity(*id)));
    }
    // The lower bound keeps the test from passing with an agent that hardly moves.
    EXPECT_GT(fastest, 1.4f);
    EXPECT_LE(fastest, 1.5f + 1e-3f);

    // The destination stays set, so only the speed limit can stop the agent. It gets 100 steps to
    // brake before its position is recorded, then must hold it for another 50.
    nav.setMaxSpeed(*id, 0.0f);
    for (int i = 0; i < 100; ++i) {
        nav.update(stepSeconds);
    }
    const glm::vec3 stopped = *nav.agentPosition(*id);
    for (int i = 0; i < 50; ++i) {
        nav.update(stepSeconds);
    }
    EXPECT_LT(glm::distance(stopped, *nav.agentPosition(*id)), 1e-3f);
}

TEST_F(RecastNav, RemovedAndRebakedAgentsAreGoneForGood) {
    const auto ground = rect(-10, -10, 10, 10, 0, NavArea::Sidewalk);
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, ground, NavBakeSettings{}));
    const auto first = nav.addAgent(NavArea::Sidewalk, {0, 0, 0}, NavAgentParams{});
    ASSERT_TRUE(first.has_value());
    nav.removeAgent(*first);
    EXPECT_EQ(nav.agentCount(), 0u);
    EXPECT_FALSE(nav.agentPosition(*first).has_value());
    EXPECT_FALSE(nav.setDestination(*first, {5, 0, 5}));
    // Velocity has no empty result: an unknown id reads as zero, just like an agent standing
    // still. Position or state tells the two apart.
    EXPECT_EQ(nav.agentVelocity(*first), glm::vec3(0.0f));

    // The crowd slot is reused, the id is not.
    const auto second = nav.addAgent(NavArea::Sidewalk, {1, 0, 1}, NavAgentParams{});
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(nav.agentPosition(*first).has_value());
    EXPECT_FALSE(nav.agentState(*first).has_value());
    nav.removeAgent(*first); // a stale id must not take the slot's new agent with it
    EXPECT_EQ(nav.agentCount(), 1u);
    EXPECT_TRUE(nav.agentState(*second).has_value());

    // Even the same ground baked again starts without agents, so callers must add them anew and
    // drop their old ids.
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, ground, NavBakeSettings{}));
    EXPECT_EQ(nav.agentCount(), 0u);
    EXPECT_FALSE(nav.agentPosition(*second).has_value());
    // Nor does an id outlive a new mesh whose crowd hands the same slot to another agent.
    const auto third = nav.addAgent(NavArea::Sidewalk, {1, 0, 1}, NavAgentParams{});
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(nav.agentState(*second).has_value());
    EXPECT_FALSE(nav.agentPosition(*first).has_value());
    EXPECT_EQ(nav.agentCount(), 1u);
    // Ids of another area, or made up, are unknown.
    EXPECT_FALSE(nav.agentState(NavAgentId{third->value ^ (uint64_t(1) << 24)}).has_value());
    EXPECT_FALSE(nav.agentState(NavAgentId{third->value + 1}).has_value());
    EXPECT_FALSE(nav.agentState(NavAgentId{}).has_value());
    nav.update(stepSeconds);
}

TEST_F(RecastNav, CrowdRefusesAgentsBeyondItsCapacity) {
    // The crowd starts small and grows, never beyond its capacity.
    for (const int capacity : {3, 150}) {
        SCOPED_TRACE(capacity);
        NavBakeSettings settings;
        settings.maxAgents = capacity;
        ASSERT_TRUE(nav.bake(NavArea::Sidewalk, rect(-40, -40, 40, 40, 0, NavArea::Sidewalk), settings));
        for (int i = 0; i < capacity; ++i) {
            // Grid with 2 m spacing, 30 agents to a row. i = 31 gives (-28, -28) and the last one,
            // i = 149, gives (28, -22), all inside the 80 m square.
            const glm::vec3 spot(float(i % 30) * 2 - 30, 0, float(i / 30) * 2 - 30);
            EXPECT_TRUE(nav.addAgent(NavArea::Sidewalk, spot, NavAgentParams{}).has_value());
        }
        // Open ground well away from the grid, so only the full crowd can be the reason for the
        // refusal.
        EXPECT_FALSE(nav.addAgent(NavArea::Sidewalk, {-4, 0, 20}, NavAgentParams{}).has_value());
        EXPECT_EQ(nav.agentCount(), size_t(capacity));
    }
}

TEST_F(RecastNav, AgentsWalkOnUnchangedWhileTheCrowdMakesRoomForMore) {
    // Two systems walk the same agents; one of them takes in many more agents half way, far from the
    // walkers, which makes its crowd grow. The walkers must not notice.
    const auto ground = rect(-60, -60, 60, 60, 0, NavArea::Sidewalk);
    // The control: it gets the same walkers and steps but none of the newcomers.
    eng::RecastNavSystem other;
    std::vector<NavAgentId> walkers[2];
    eng::RecastNavSystem* systems[2] = {&nav, &other};
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(systems[s]->bake(NavArea::Sidewalk, ground, NavBakeSettings{}));
        // Pairs walking at each other, so that they steer round one another when the crowd grows.
        for (int i = 0; i < 20; ++i) {
            const float z = float(i) * 1.5f - 15.0f;
            for (const float x : {-12.0f, 12.0f}) {
                const auto id = systems[s]->addAgent(NavArea::Sidewalk, {x, 0, z}, NavAgentParams{});
                ASSERT_TRUE(id.has_value());
                // The 0.3 m offset keeps the two paths of a pair from being exact mirror images.
                ASSERT_TRUE(systems[s]->setDestination(*id, {-x, 0, z + 0.3f}));
                walkers[s].push_back(*id);
            }
        }
        // A few taken off again, so that the grown crowd must keep free slots free.
        systems[s]->removeAgent(walkers[s][3]);
        systems[s]->removeAgent(walkers[s][10]);
    }
    // Steps both systems equally often, so their states can be compared at the same simulated
    // time.
    auto stepBoth = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            nav.update(stepSeconds);
            other.update(stepSeconds);
        }
    };
    stepBoth(60);
    std::vector<NavAgentId> newcomers;
    for (int i = 0; i < 100; ++i) {
        // A 10 by 10 block from (35, 35) to (53, 53), more than 20 m from the walkers, so any
        // change in the walkers comes from the growth and not from avoiding newcomers.
        const auto id = nav.addAgent(NavArea::Sidewalk, {float(i % 10) * 2 + 35, 0, float(i / 10) * 2 + 35},
                                     NavAgentParams{});
        ASSERT_TRUE(id.has_value()) << i;
        newcomers.push_back(*id);
    }
    // 20 rows of 2 walkers less the 2 removed make 38, plus 100 newcomers.
    EXPECT_EQ(nav.agentCount(), 138u);
    ASSERT_TRUE(nav.setDestination(newcomers.front(), {30, 0, -30}));
    stepBoth(150);
    int walked = 0;
    for (size_t i = 0; i < walkers[0].size(); ++i) {
        SCOPED_TRACE(i);
        const auto here = nav.agentState(walkers[0][i]);
        const auto there = other.agentState(walkers[1][i]);
        // A removed agent must be missing from both; if growth revived or lost one, this would
        // differ.
        ASSERT_EQ(here.has_value(), there.has_value());
        if (!here) {
            continue; // one of the two removed
        }
        EXPECT_LT(glm::distance(here->position, there->position), 1e-3f);
        EXPECT_LT(glm::distance(here->velocity, there->velocity), 1e-3f);
        walked += std::abs(here->position.x) < 11.0f ? 1 : 0;
    }
    // The walkers start at |x| = 12, so |x| below 11 means at least a metre walked. Without this,
    // two crowds standing still would compare as equal.
    EXPECT_GT(walked, 30);
    // The newcomers are agents like any other.
    EXPECT_GT(glm::distance(*nav.agentPosition(newcomers.front()), glm::vec3(35, 0, 35)), 3.0f);
    nav.removeAgent(newcomers.back());
    EXPECT_EQ(nav.agentCount(), 137u);
    EXPECT_FALSE(nav.agentState(newcomers.back()).has_value());
    EXPECT_TRUE(errors.empty());
}

// Covers input that fails at different points: no usable triangles, nothing walkable left after
// the bake, an extent too large and unusable settings. Each has to make bake return false and log
// an error.
TEST_F(RecastNav, BadGeometryIsRejectedWithAnError) {
    const glm::vec3 o(0.0f);
    struct Case {
        const char* name;
        std::vector<NavTriangle> triangles;
        NavBakeSettings settings;
    };
    NavBakeSettings zeroCell;
    zeroCell.cellSize = 0.0f;
    NavBakeSettings nanHeight;
    nanHeight.agentHeight = NAN;
    // The wall triangle lies wholly in the plane z = 0, so it is vertical. The island is 0.5 m
    // wide, less than the 0.4 m margin taken from both sides, so nothing of it remains.
    const Case cases[] = {
        {"no triangles", {}, {}},
        {"degenerate triangles",
         {{o, o, o, NavArea::Sidewalk}, {o, {1, 0, 1}, {2, 0, 2}, NavArea::Sidewalk}},
         {}},
        {"non-finite coordinates",
         {{o, {NAN, 0, 1}, {1, 0, 0}, NavArea::Sidewalk},
          {o, {0, 0, INFINITY}, {1, 0, 0}, NavArea::Sidewalk}},
         {}},
        {"only walls", {{o, {0, 5, 0}, {5, 0, 0}, NavArea::Sidewalk}}, {}},
        {"only another area", rect(-10, -10, 10, 10, 0, NavArea::Road), {}},
        {"island smaller than the agent", rect(0, 0, 0.5f, 0.5f, 0, NavArea::Sidewalk), {}},
        {"far too large", rect(-1e7f, -1e7f, 1e7f, 1e7f, 0, NavArea::Sidewalk), {}},
        {"zero cell size", rect(-10, -10, 10, 10, 0, NavArea::Sidewalk), zeroCell},
        {"agent height not a number", rect(-10, -10, 10, 10, 0, NavArea::Sidewalk), nanHeight},
    };
    const auto good = rect(-10, -10, 10, 10, 0, NavArea::Sidewalk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good mesh comes first, so the failed bake is also shown to discard the old one instead
        // of leaving it in use.
        ASSERT_TRUE(nav.bake(NavArea::Sidewalk, good, NavBakeSettings{}));
        // Empties the list so that the check below sees only errors from the failing bake.
        errors.clear();
        EXPECT_FALSE(nav.bake(NavArea::Sidewalk, c.triangles, c.settings));
        EXPECT_FALSE(errors.empty());
        EXPECT_FALSE(nav.hasNavMesh(NavArea::Sidewalk));
        EXPECT_FALSE(nav.addAgent(NavArea::Sidewalk, {0, 0, 0}, NavAgentParams{}).has_value());
        // Stepping must also work when the area has no mesh.
        nav.update(stepSeconds);
    }
}

TEST_F(RecastNav, BrokenAgentParametersFallBackToUsableOnes) {
    ASSERT_TRUE(nav.bake(NavArea::Sidewalk, rect(-10, -10, 10, 10, 0, NavArea::Sidewalk), NavBakeSettings{}));
    NavAgentParams broken;
    broken.radius = -1.0f;
    broken.maxSpeed = NAN;
    broken.searchHalfExtents = {0, 0, 0};
    // Starts 50 m below the ground: a search box taken literally as zero would find nothing, so
    // being accepted proves the fallback.
    const auto id = nav.addAgent(NavArea::Sidewalk, {0, -50, 0}, broken);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(nav.setDestination(*id, {5, 0, 5}));
    // The route is about 7.1 m and the budget 10 s, so the speed replacing the NaN has to be a
    // real walking speed, not zero.
    EXPECT_GT(stepUntilArrived(*id, 500), 0);
    // Steps that are not a number or run backwards must leave the agent where it is, still
    // arrived.
    nav.update(NAN);
    nav.update(-1.0f);
    EXPECT_TRUE(nav.hasReachedDestination(*id));
}

} // namespace
