/*
 * Runs NavSurface, NavAgent and NavigationSystem inside a real engine, with Recast doing the
 * baking and the crowd steering. Surfaces become one mesh per area when notifySceneLoaded is
 * called; an enabled agent on an active object then gets a crowd agent if a mesh of its area is
 * near enough, and running frames moves its object. Tests therefore add surfaces, notify the
 * engine, enable agents and run frames, sometimes in another order on purpose. Results are read
 * from object positions, from the agents and from the number of agents in Recast's crowd.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/navigation_types.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/scene/scene_loader.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using eng::GameObject;
using eng::NavAgent;
using eng::NavArea;
using eng::NavigationSystem;
using eng::NavSurface;

constexpr double kFrame = 1.0 / 60.0;

eng::Registry& navRegistry() {
    // Built on the first call and kept, so the navigation types are registered once for the
    // fixtures and for the lookups by name.
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerNavigationTypes(r);
        return r;
    }();
    return registry;
}

/// An engine with the Recast navigation system plugged in, and a record of logged errors.
class NavigationScene : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level == eng::LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
        // The engine is given a pointer to a fixture member and does not own it, so a test can
        // unplug the system and add it again.
        engine.addSystem(&navigation);
    }
    void TearDown() override {
        // The listener writes into errors, so it has to go while the fixture still exists.
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
    }

    // The size is the full extent along local X and Z, centred on the object: {20, 20} at the
    // origin covers -10..10 both ways. Setting the fields after addComponent is in time, because
    // surfaces are read at the bake.
    NavSurface* addSurface(const std::string& name, glm::vec3 position, glm::vec2 size, NavArea area,
                           float height = 0.0f) {
        GameObject* o = engine.createObject(name);
        o->transform().setPosition(position);
        auto* s = o->addComponent<NavSurface>();
        s->size = size;
        s->area = area;
        s->height = height;
        return s;
    }
    /// An agent object at `position` whose agent starts disabled.
    NavAgent* addAgent(const std::string& name, glm::vec3 position, NavArea area = NavArea::Sidewalk) {
        GameObject* o = engine.createObject(name);
        o->transform().setPosition(position);
        auto* a = o->addComponent<NavAgent>();
        // Being disabled keeps the agent off the navmesh, so a test can set its fields first and
        // choose the moment of placement by enabling it.
        a->setEnabled(false);
        a->area = area;
        return a;
    }
    /// Runs frames until the agent arrives; returns the seconds it took, or -1.
    double runUntilArrived(NavAgent& agent, double maxSeconds) {
        for (double t = 0; t < maxSeconds; t += kFrame) {
            engine.runFrame(kFrame);
            // A path that is gone counts as arrival, whatever ended it, so callers that care where
            // the agent stopped check its position too. The frame just run is included in the
            // time, which makes a success at least 1/60 s and keeps it apart from -1.
            if (!agent.hasPath()) {
                return t + kFrame;
            }
        }
        return -1;
    }
    void runSeconds(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            engine.runFrame(kFrame);
        }
    }
    static glm::vec3 position(const NavAgent& a) { return a.transform().position(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // engine goes before the navigation system it points to, and that one before the Recast system
    // it was given.
    eng::RecastNavSystem recast;
    eng::NavigationSystem navigation{&recast};
    eng::Engine engine{navRegistry()};
    std::vector<std::string> errors;

private:
    int m_listener = 0;
};

TEST_F(NavigationScene, EnabledAgentIsLiftedOntoThePlaneAtOnceAndWalksToItsDestination) {
    addSurface("Ground", {0, 0, 0}, {100, 100}, NavArea::Sidewalk);
    // Starting 100 m below the plane makes placement visible: a height near zero can come only
    // from the lift onto the mesh.
    NavAgent* agent = addAgent("Walker", {10, -100, 10});
    agent->stoppingDistance = 0.2f;
    engine.notifySceneLoaded();
    ASSERT_TRUE(navigation.hasNavMesh(NavArea::Sidewalk));
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_EQ(position(*agent).y, -100.0f);

    // No frame runs between this call and the checks, so the placement has to happen inside
    // setEnabled. It changes the height and leaves x and z alone.
    agent->setEnabled(true);
    ASSERT_TRUE(agent->isOnNavMesh());
    glm::vec3 p = position(*agent);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, 0.2f);
    EXPECT_NEAR(p.x, 10.0f, 0.01f);
    EXPECT_NEAR(p.z, 10.0f, 0.01f);

    const glm::vec3 target(30, 0, -20);
    ASSERT_TRUE(agent->setDestination(target));
    EXPECT_TRUE(agent->hasPath());
    // The way is open, so the path is the straight line: 20 m in x and 30 m in z give about 36.06
    // m.
    EXPECT_NEAR(agent->remainingDistance(), glm::distance(glm::vec2(10, 10), glm::vec2(30, -20)), 0.1f);
    runSeconds(1.0);
    // Halfway there it moves at its speed, facing where it goes.
    const glm::vec3 v = agent->velocity();
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), agent->speed, 0.2f);
    const glm::vec3 heading = glm::normalize(target - glm::vec3(10, 0, 10));
    // A dot product above 0.95 allows about 18 degrees between the facing and the straight line to
    // the target.
    EXPECT_GT(glm::dot(agent->transform().forward(), heading), 0.95f);

    EXPECT_GT(runUntilArrived(*agent, 20.0), 0.0);
    p = position(*agent);
    // The stopping distance of 0.2 plus 5 cm of slack.
    EXPECT_LE(glm::distance(glm::vec2(p.x, p.z), glm::vec2(target.x, target.z)), 0.25f);
    EXPECT_LE(agent->remainingDistance(), 0.25f);
    EXPECT_GT(p.y, 0.0f);
    // Once arrived it comes to rest instead of creeping on.
    runSeconds(1.0);
    EXPECT_LT(glm::length(agent->velocity()), 0.05f);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_TRUE(errors.empty());
}

TEST_F(NavigationScene, ReplacingLikeTrafficLiftsTheAgentInsideTheActivationCallOrLeavesItBelow) {
    addSurface("Ground", {0, 0, 0}, {100, 100}, NavArea::Sidewalk);
    NavAgent* agent = addAgent("Walker", {0, 0, 0});
    agent->setEnabled(true);
    engine.notifySceneLoaded();
    ASSERT_TRUE(agent->isOnNavMesh());
    struct Case {
        const char* name;
        glm::vec3 spot;
        bool placed;
    };
    // The plane ends at x = 50 and x = -50, so the rows bracket the reach of placement: 3 m beside
    // the edge still works and 7 m does not, 140 m above works and 160 m below does not. The last
    // row shows that a miss does not spoil the next try.
    const Case cases[] = {
        {"inside the plane", {10, -100, 10}, true},
        {"far from any surface", {500, -100, 500}, false},
        {"3 m beside the edge", {53, -100, 0}, true},
        {"7 m beside the edge", {57, -100, 0}, false},
        {"140 m above", {-20, 140, 30}, true},
        {"160 m below", {-20, -160, 30}, false},
        {"back inside after a miss", {-20, -100, 30}, true},
    };
    GameObject& o = agent->gameObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is the point of the test: the agent is disabled, moved and enabled again while
        // its object is inactive, so the later setActive(true) is the call that has to place it.
        o.setActive(false);
        agent->setEnabled(false);
        EXPECT_FALSE(agent->isOnNavMesh());
        o.transform().setPosition(c.spot);
        agent->setEnabled(true);
        EXPECT_FALSE(agent->isOnNavMesh()) << "an agent of an inactive object stays off the navmesh";
        o.setActive(true);
        EXPECT_EQ(agent->isOnNavMesh(), c.placed);
        const glm::vec3 p = position(*agent);
        if (c.placed) {
            EXPECT_GT(p.y, 0.0f);
            EXPECT_LT(p.y, 0.2f);
            // For the spot at x = 53 this means the agent was pulled sideways onto the plane. That
            // edge runs along z, so z stays the same.
            EXPECT_LE(std::abs(p.x), 50.0f);
            EXPECT_NEAR(p.z, c.spot.z, 0.01f);
            // A target 2 m away is accepted just by an agent that really is on the mesh, so this
            // goes beyond the flag.
            EXPECT_TRUE(agent->setDestination(p + glm::vec3(0, 0, 2)));
        } else {
            EXPECT_EQ(p, c.spot);
            EXPECT_FALSE(agent->setDestination({0, 0, 0}));
            EXPECT_FALSE(agent->hasPath());
        }
        // One agent exists, so the crowd holds one or none. A crowd agent left over from an
        // earlier row would show up here.
        EXPECT_EQ(recast.agentCount(), c.placed ? 1u : 0u);
        runSeconds(0.1);
        if (!c.placed) {
            EXPECT_EQ(position(*agent), c.spot) << "an agent off the navmesh does not move its object";
        }
    }
}

TEST_F(NavigationScene, DisablingDeactivatingOrDestroyingRemovesTheCrowdAgent) {
    addSurface("Ground", {0, 0, 0}, {40, 40}, NavArea::Sidewalk);
    NavAgent* agent = addAgent("Walker", {0, -100, 0});
    NavAgent* other = addAgent("Other", {5, -100, 5});
    engine.notifySceneLoaded();
    agent->setEnabled(true);
    other->setEnabled(true);
    ASSERT_EQ(recast.agentCount(), 2u);
    // Gives the agent somewhere to go, so that the checks after disabling have a path and a
    // movement to lose.
    ASSERT_TRUE(agent->setDestination({15, 0, 0}));

    agent->setEnabled(false);
    EXPECT_EQ(recast.agentCount(), 1u);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->hasPath()) << "disabling forgets the destination";
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    const glm::vec3 stopped = position(*agent);
    runSeconds(0.5);
    EXPECT_EQ(position(*agent), stopped);

    agent->setEnabled(true);
    EXPECT_EQ(recast.agentCount(), 2u);
    // Deactivating the object takes the agent out of the crowd although the component stays
    // enabled, and activating it brings the agent back without another setEnabled.
    agent->gameObject().setActive(false);
    EXPECT_EQ(recast.agentCount(), 1u);
    agent->gameObject().setActive(true);
    EXPECT_EQ(recast.agentCount(), 2u);

    engine.destroy(&other->gameObject());
    engine.runFrame(kFrame);
    EXPECT_EQ(recast.agentCount(), 1u);
    // The system keeps its own record of enabled agents beside Recast's crowd, and the destroyed
    // agent must be gone from both.
    EXPECT_EQ(navigation.enabledAgentCount(), 1u);
    // Further frames would step a destroyed agent that was still referred to somewhere.
    runSeconds(0.2);
}

TEST_F(NavigationScene, SurfacesOfAnAreaBakeIntoOneMeshWithTheirWorldTransforms) {
    // A 20 x 20 square and, joined to its +X side, a strip that only reaches x = 40 when the surface's
    // rotation (90 degrees about Y) and scale (3 along local Z) are applied: then it covers x 10..40,
    // z -2..2; untransformed it would cover x 23..27, z -15..15.
    addSurface("Square", {0, 0, 0}, {20, 20}, NavArea::Sidewalk);
    NavSurface* strip = addSurface("Strip", {25, 0, 0}, {4, 10}, NavArea::Sidewalk);
    strip->transform().setEulerAngles({0, 90, 0});
    strip->transform().setLocalScale({1, 1, 3});
    NavAgent* walker = addAgent("Walker", {0, -100, 0});
    // At z = 12 the probe would stand on the strip if it were not turned. As it is, the strip ends
    // at z = 2, and 10 m is too far for placement.
    NavAgent* probe = addAgent("Probe", {25, -100, 12});
    walker->setEnabled(true);
    engine.notifySceneLoaded();
    ASSERT_TRUE(walker->isOnNavMesh()) << "enabled before the bake, placed right after it";

    probe->setEnabled(true);
    EXPECT_FALSE(probe->isOnNavMesh()) << "the strip must be turned, not lying along Z";

    // The walker starts on the square and x = 38 is on the strip, so it arrives only if both
    // surfaces were joined into one mesh at x = 10.
    ASSERT_TRUE(walker->setDestination({38, 0, 0}));
    EXPECT_GT(runUntilArrived(*walker, 20.0), 0.0);
    EXPECT_NEAR(position(*walker).x, 38.0f, 0.3f);
}

TEST_F(NavigationScene, AgentsEnabledBeforeTheSystemWasAddedArePlacedAtTheBake) {
    // With the system unplugged, enabling the agent finds nothing to register with. Adding the
    // system again has to pick up agents that are already enabled.
    engine.removeSystem(&navigation);
    addSurface("Ground", {0, 0, 0}, {40, 40}, NavArea::Sidewalk);
    NavAgent* early = addAgent("Early", {4, -100, 4});
    early->setEnabled(true);
    engine.addSystem(&navigation);
    engine.notifySceneLoaded();
    ASSERT_TRUE(early->isOnNavMesh());
    EXPECT_GT(position(*early).y, 0.0f);
    // Disabling must reach the crowd as well, which shows that the late system tracks this agent
    // like others.
    early->setEnabled(false);
    EXPECT_EQ(recast.agentCount(), 0u);
}

TEST_F(NavigationScene, SidewalkAndRoadAgentsKeepToTheirOwnSurfaces) {
    // A raised sidewalk x -10..10 next to a road x 10..40.
    addSurface("Sidewalk", {0, 0, 0}, {20, 20}, NavArea::Sidewalk, 0.2f);
    addSurface("Road", {25, 0, 0}, {30, 20}, NavArea::Road);
    engine.notifySceneLoaded();
    ASSERT_TRUE(navigation.hasNavMesh(NavArea::Sidewalk));
    ASSERT_TRUE(navigation.hasNavMesh(NavArea::Road));
    struct Case {
        const char* name;
        NavArea area;
        glm::vec3 spot;
        bool placed;
        float y;
    };
    // The last value is the height of the surface and is not read for agents that stay unplaced.
    // The refused spots are well inside the other surface: x = 30 is 20 m from the sidewalk and x
    // = -5 is 15 m from the road.
    const Case cases[] = {
        {"pedestrian on the sidewalk", NavArea::Sidewalk, {0, -100, 0}, true, 0.2f},
        {"pedestrian in the middle of the road", NavArea::Sidewalk, {30, -100, 0}, false, 0},
        {"car on the road", NavArea::Road, {30, -100, 0}, true, 0.0f},
        {"car in the middle of the sidewalk", NavArea::Road, {-5, -100, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavAgent* a = addAgent(c.name, c.spot, c.area);
        a->setEnabled(true);
        ASSERT_EQ(a->isOnNavMesh(), c.placed);
        if (c.placed) {
            EXPECT_GT(position(*a).y, c.y);
            // The mesh may lie a little above its surface, so the height is checked as a narrow
            // band over it and not as an exact value.
            EXPECT_LT(position(*a).y, c.y + 0.15f);
        }
    }
    NavAgent* pedestrian = addAgent("Pedestrian", {5, -100, 0});
    pedestrian->setEnabled(true);
    ASSERT_TRUE(pedestrian->isOnNavMesh());
    EXPECT_FALSE(pedestrian->setDestination({30, 0, 0})) << "no sidewalk near the middle of the road";
    // Sent to the kerb, it stops at the sidewalk's edge.
    ASSERT_TRUE(pedestrian->setDestination({14, 0, 0}));
    // The target at x = 14 is 4 m past the sidewalk's edge and is moved to the nearest sidewalk,
    // whereas x = 30 was too far and was refused. The agent gets a fixed time, then has to be
    // short of x = 10 and still at sidewalk height.
    runSeconds(6.0);
    EXPECT_LT(position(*pedestrian).x, 10.0f);
    EXPECT_GT(position(*pedestrian).y, 0.2f);
}

TEST_F(NavigationScene, MovingTheObjectByCodeWarpsTheAgentWhileSmallNudgesAreOverridden) {
    addSurface("Ground", {0, 0, 0}, {100, 100}, NavArea::Sidewalk);
    NavAgent* agent = addAgent("Walker", {0, -100, 0});
    engine.notifySceneLoaded();
    agent->setEnabled(true);
    ASSERT_TRUE(agent->setDestination({40, 0, 30}));
    runSeconds(0.5);

    // A jump this long is taken as a deliberate move: the crowd agent is set down at the new spot
    // instead of pulling the object back to the old one.
    agent->transform().setPosition({-10, 5, 30});
    engine.runFrame(0.02);
    glm::vec3 p = position(*agent);
    // The tolerance leaves room for the walking done within the same frame, since the agent keeps
    // its destination.
    EXPECT_NEAR(p.x, -10.0f, 0.2f);
    EXPECT_NEAR(p.z, 30.0f, 0.2f);
    EXPECT_LT(p.y, 0.2f) << "warped onto the navmesh below the new spot";
    EXPECT_TRUE(agent->hasPath()) << "a warp keeps the destination";

    // A per-frame drift a few millimetres long does not restart the agent, which keeps its speed.
    runSeconds(1.0);
    for (int i = 0; i < 60; ++i) {
        // Moves the object 8 mm along each of its own axes, about 14 mm in all, which is too
        // little to count as a move by code.
        agent->transform().translate(glm::vec3(0.008f), eng::Space::Self);
        engine.runFrame(kFrame);
    }
    const glm::vec3 v = agent->velocity();
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), agent->speed, 0.3f);
    // If the nudges were kept, sixty of them would raise the object by 0.48 m. Staying below 0.2
    // shows that the agent's own position replaces them.
    EXPECT_LT(position(*agent).y, 0.2f);

    EXPECT_GT(runUntilArrived(*agent, 30.0), 0.0);
    p = position(*agent);
    EXPECT_NEAR(p.x, 40.0f, 0.3f);
    EXPECT_NEAR(p.z, 30.0f, 0.3f);

    // Moved off every surface by code: off the navmesh, left where the code put it.
    agent->transform().setPosition({300, 0, 300});
    // One frame is enough for the system to notice the move, find no surface near the new spot and
    // take the agent off the mesh.
    engine.runFrame(0.02);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_EQ(position(*agent), glm::vec3(300, 0, 300));
}

TEST_F(NavigationScene, AgentsFarFromTheMainCameraSteerInLowDetailAndComeBackWhenItNears) {
    addSurface("Ground", {0, 0, 0}, {200, 20}, NavArea::Sidewalk);
    NavAgent* near = addAgent("Near", {0, 0, 0});
    NavAgent* far = addAgent("Far", {80, 0, 0});
    engine.notifySceneLoaded();
    near->setEnabled(true);
    far->setEnabled(true);
    engine.runFrame(kFrame);
    EXPECT_FALSE(near->isLowDetail() || far->isLowDetail()) << "without a main camera all is in full detail";

    GameObject* camera = engine.createObject("Main Camera");
    // The system finds the camera by this tag; the object needs no camera component.
    camera->setTag("MainCamera");
    camera->transform().setPosition({0, 0, 0});
    // The camera is looked for again within half a second.
    runSeconds(0.6);
    EXPECT_FALSE(near->isLowDetail());
    EXPECT_TRUE(far->isLowDetail());

    // The camera comes closer: an agent just inside the border stays in low detail, one clearly inside
    // it is back in full detail.
    struct Case {
        float cameraX;
        bool farLow;
    };
    // The far agent stands at x = 80, so the rows put the camera at border - 1, border - 4, border
    // - 1 and border + 1 metres from it. Their order matters: at border - 1 the agent keeps the
    // detail it had, low in the first row and full in the third, so an agent near the border does
    // not flip back and forth.
    const float border = NavigationSystem::kFullDetailMetres;
    // then it goes away again: just outside the border is far enough.
    const Case cases[] = {{80 - border + 1.0f, true},
                          {80 - border + 4.0f, false},
                          {80 - border + 1.0f, false},
                          {80 - border - 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraX);
        camera->transform().setPosition({c.cameraX, 0, 0});
        // A single frame will do here, because the camera is already known and just its distance
        // has to be measured again.
        engine.runFrame(kFrame);
        EXPECT_EQ(far->isLowDetail(), c.farLow);
    }
    // A low-detail agent still walks where it is sent.
    camera->transform().setPosition({-90, 0, 0});
    // The camera is now 170 m from the agent and still 150 m from the target, so the whole walk
    // takes place in low detail.
    ASSERT_TRUE(far->setDestination({60, 0, 5}));
    EXPECT_GT(runUntilArrived(*far, 20.0), 0.0);
    EXPECT_TRUE(far->isLowDetail());
    camera->setActive(false);
    engine.runFrame(kFrame);
    EXPECT_FALSE(far->isLowDetail()) << "without a main camera all is in full detail";
}

TEST_F(NavigationScene, SpeedChangesApplyAtTheNextStep) {
    addSurface("Ground", {0, 0, 0}, {200, 20}, NavArea::Sidewalk);
    // The 180 m route leaves room for two steady measurements: 2 s at 2 m/s and 2 s at 5 m/s cover
    // at most 14 m, so the agent never slows down for its arrival.
    NavAgent* agent = addAgent("Walker", {-90, -100, 0});
    agent->speed = 2.0f;
    engine.notifySceneLoaded();
    agent->setEnabled(true);
    ASSERT_TRUE(agent->setDestination({90, 0, 0}));
    runSeconds(2.0);
    EXPECT_NEAR(glm::length(agent->velocity()), 2.0f, 0.1f);
    // A plain field write with no call after it: the system has to read the speed while stepping
    // and pass it on, and the destination need not be set again.
    agent->speed = 5.0f;
    runSeconds(2.0);
    EXPECT_NEAR(glm::length(agent->velocity()), 5.0f, 0.1f);
}

TEST_F(NavigationScene, SceneUnloadClearsTheMeshesAndTheNextBakePlacesSurvivingAgents) {
    addSurface("Ground", {0, 0, 0}, {40, 40}, NavArea::Sidewalk);
    NavAgent* survivor = addAgent("Survivor", {3, -100, 3});
    // A persistent object is spared by unloadSceneObjects, so its agent outlives the mesh it stood
    // on.
    engine.markPersistent(&survivor->gameObject());
    survivor->setEnabled(true);
    engine.notifySceneLoaded();
    ASSERT_TRUE(survivor->isOnNavMesh());

    // The unload must empty the crowd as well as the mesh, although the surviving agent is still
    // enabled.
    engine.unloadSceneObjects();
    EXPECT_FALSE(navigation.hasNavMesh(NavArea::Sidewalk));
    EXPECT_FALSE(survivor->isOnNavMesh());
    EXPECT_EQ(recast.agentCount(), 0u);

    // The new ground is 5 m higher than the old one, so a height above 5 proves that the agent was
    // placed on the new mesh and not left where it was.
    addSurface("NextGround", {0, 5, 0}, {40, 40}, NavArea::Sidewalk);
    engine.notifySceneLoaded();
    ASSERT_TRUE(survivor->isOnNavMesh());
    EXPECT_GT(position(*survivor).y, 5.0f);
}

TEST_F(NavigationScene, SurfacesAndAgentsComeFromSceneFiles) {
    // Scale 2 turns the 20 m ground into 40 m, reaching 20 m each way, and its position 1 plus
    // height 0.5 puts the surface at 1.5. Hidden and Stray share the spot (200, 200), so Stray
    // would be placed if the inactive surface were baked. Agents without an "enabled" entry start
    // enabled.
    const auto doc = eng::Json::parse(R"({"format": 1, "objects": [
        {"name": "Ground", "position": [0, 1, 0], "scale": [2, 1, 2],
         "components": [{"type": "NavSurface", "area": 0, "size": [20, 20], "height": 0.5}]},
        {"name": "Hidden", "active": false, "position": [200, 0, 200],
         "components": [{"type": "NavSurface", "size": [20, 20]}]},
        {"name": "Walker", "position": [15, -100, 15],
         "components": [{"type": "NavAgent", "area": 0, "speed": 2.5, "radius": 0.3, "height": 1.8,
                         "acceleration": 6, "stoppingDistance": 0.5}]},
        {"name": "Parked", "position": [0, -100, 0],
         "components": [{"type": "NavAgent", "enabled": false}]},
        {"name": "Stray", "position": [200, -100, 200], "components": [{"type": "NavAgent"}]}]})");
    eng::SceneLoader loader(engine);
    eng::LoadError error;
    ASSERT_TRUE(loader.loadScene(doc, "nav.json", &error)) << error.text();
    engine.notifySceneLoaded();

    auto* walker = engine.find("Walker")->getComponent<NavAgent>();
    auto* parked = engine.find("Parked")->getComponent<NavAgent>();
    EXPECT_EQ(walker->speed, 2.5f);
    EXPECT_EQ(walker->stoppingDistance, 0.5f);
    ASSERT_TRUE(walker->isOnNavMesh()) << "the 40 x 40 surface, scaled, reaches (15, 15)";
    EXPECT_GT(position(*walker).y, 1.5f);
    EXPECT_LT(position(*walker).y, 1.7f);
    EXPECT_FALSE(parked->isOnNavMesh());
    EXPECT_EQ(position(*parked).y, -100.0f);
    EXPECT_FALSE(engine.find("Stray")->getComponent<NavAgent>()->isOnNavMesh())
        << "surfaces of inactive objects are not baked";

    // Scripts reach the agent through its registered operations.
    const eng::TypeInfo* type = navRegistry().find("NavAgent");
    ASSERT_NE(type, nullptr);
    // The destination is passed as three separate numbers, and whole numbers are accepted for its
    // coordinates.
    std::vector<eng::ArgValue> args(3);
    args[0].value = -15;
    args[1].value = 0;
    args[2].value = -15;
    eng::Json result;
    std::string callError;
    ASSERT_TRUE(navRegistry().call(*walker, "setDestination", args, &result, &callError)) << callError;
    EXPECT_EQ(result, true);
    ASSERT_TRUE(navRegistry().call(*walker, "hasPath", {}, &result, &callError)) << callError;
    EXPECT_EQ(result, true);
    EXPECT_GT(runUntilArrived(*walker, 30.0), 0.0);
    // The stopping distance of 0.5 from the scene file plus 5 cm of slack.
    EXPECT_LE(walker->remainingDistance(), 0.55f);
}

TEST_F(NavigationScene, AStoredBakeOfTheSameSurfacesIsLoadedAndAnyChangeBakesAnew) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("busgame-navstore-" + std::to_string(::getpid()));
    // The process id keeps test runs going on side by side apart. Files left by an earlier run
    // with the same id would turn the first bake into a load, so they are removed first.
    std::filesystem::remove_all(dir);
    const eng::NavMeshCache cache({}, dir.string());
    // The system goes on using this local cache through the pointer, so nothing may bake after the
    // test body has returned.
    navigation.setMeshCache(&cache);
    NavSurface* ground = addSurface("Ground", {0, 0, 0}, {60, 60}, NavArea::Sidewalk);
    addSurface("Street", {0, 0, 40}, {60, 12}, NavArea::Road);
    NavAgent* walker = addAgent("Walker", {5, -50, 5});
    walker->setEnabled(true);
    // Gives where each mesh came from, the sidewalk first and the road second.
    auto sources = [this] {
        return std::pair(navigation.meshInfo(NavArea::Sidewalk).source,
                         navigation.meshInfo(NavArea::Road).source);
    };
    using Source = eng::NavMeshSource;

    engine.notifySceneLoaded();
    EXPECT_EQ(sources(), std::pair(Source::Baked, Source::Baked));
    // The key stands for the input of the bake and is part of the file name, so unchanged surfaces
    // lead back to the same file.
    const std::string sidewalkKey = navigation.meshInfo(NavArea::Sidewalk).key;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(dir / eng::NavMeshCache::fileName(NavArea::Sidewalk, sidewalkKey)));

    // Drops the meshes in memory, so the next notification has to get them again, this time from
    // the files just written.
    navigation.clear();
    engine.notifySceneLoaded();
    EXPECT_EQ(sources(), std::pair(Source::Stored, Source::Stored));
    EXPECT_EQ(navigation.meshInfo(NavArea::Sidewalk).key, sidewalkKey);
    ASSERT_TRUE(walker->isOnNavMesh()) << "agents are placed on a loaded mesh as on a baked one";
    ASSERT_TRUE(walker->setDestination({20, 0, -20}));
    EXPECT_GT(runUntilArrived(*walker, 20.0), 0.0);

    // Moving a sidewalk changes the sidewalk's input and the road's (the sidewalk blocks it).
    ground->transform().setPosition({0.5f, 0, 0});
    engine.notifySceneLoaded();
    EXPECT_EQ(sources(), std::pair(Source::Baked, Source::Baked));
    EXPECT_NE(navigation.meshInfo(NavArea::Sidewalk).key, sidewalkKey);

    // A damaged store is baked again, with a warning, and stored anew.
    const std::string key = navigation.meshInfo(NavArea::Sidewalk).key;
    std::ofstream(dir / eng::NavMeshCache::fileName(NavArea::Sidewalk, key), std::ios::trunc) << "garbage";
    navigation.clear();
    engine.notifySceneLoaded();
    // Just the sidewalk's file was overwritten. The road's file is intact and is still loaded,
    // which shows that the areas are stored independently.
    EXPECT_EQ(sources(), std::pair(Source::Baked, Source::Stored));
    // A second round after the repair: the sidewalk can come from the store again only if the new
    // bake replaced the damaged file.
    navigation.clear();
    engine.notifySceneLoaded();
    EXPECT_EQ(sources(), std::pair(Source::Stored, Source::Stored));
    // The listener records the error level alone, so the warning about the damaged file does not
    // appear here.
    EXPECT_TRUE(errors.empty());
    std::filesystem::remove_all(dir);
}

} // namespace
