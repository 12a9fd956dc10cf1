/*
 * Checks navigation in an engine where no mesh is available: agents must refuse destinations and
 * leave their objects where they are, both with a navigation system and without one. The remaining
 * tests cover how a surface turns its size, height and world transform into triangles, and how it
 * rejects unusable values. Each test builds its own engine on one shared registry. Where messages
 * matter, a scoped listener collects them.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/navigation_types.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using eng::GameObject;
using eng::NavAgent;
using eng::NavArea;
using eng::NavSurface;
using eng::NavTriangle;

// The registry is filled once, at the first call, and lives until the process ends, so it outlives
// the engines that the tests build on it.
eng::Registry& navRegistry() {
    static eng::Registry registry = [] {
        eng::Registry r;
        eng::registerNavigationTypes(r);
        return r;
    }();
    return registry;
}

/// Collects the lines logged at or above a level while it lives.
class LogRecord {
public:
    explicit LogRecord(eng::LogLevel level) {
        eng::Log::setConsoleEnabled(false);
        // The callback holds this, so the record must stay at its address until the destructor
        // removes the listener.
        m_id = eng::Log::addListener([this, level](eng::LogLevel l, std::string_view text) {
            if (l >= level) {
                lines.emplace_back(text);
            }
        });
    }
    ~LogRecord() {
        eng::Log::removeListener(m_id);
        eng::Log::setConsoleEnabled(true);
    }
    std::vector<std::string> lines;

private:
    int m_id = 0;
};

TEST(NavigationSystemWithoutBackEnd, AgentsStayWhereTheyWerePut) {
    // The threshold is Error, so a warning about the missing mesh would not fail this test.
    LogRecord log(eng::LogLevel::Error);
    eng::NavigationSystem navigation;
    eng::Engine engine(navRegistry());
    engine.addSystem(&navigation);
    GameObject* ground = engine.createObject("Ground");
    ground->addComponent<NavSurface>()->size = {100, 100};
    GameObject* walker = engine.createObject("Walker");
    // Far below the ground, so snapping the walker to the surface would show up as a changed
    // position.
    walker->transform().setPosition({10, -100, 10});
    auto* agent = walker->addComponent<NavAgent>();
    engine.notifySceneLoaded();

    EXPECT_FALSE(navigation.hasNavMesh(NavArea::Sidewalk));
    // The agent counts as enabled although it has no mesh to stand on.
    EXPECT_EQ(navigation.enabledAgentCount(), 1u);
    // Switches the agent off and on through the component and then through its object. Neither way
    // may put it on a mesh or log an error.
    agent->setEnabled(false);
    agent->setEnabled(true);
    walker->setActive(false);
    walker->setActive(true);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->setDestination({0, 0, 0}));
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0.0f);
    // Half a second of frames, enough for a falling or drifting walker to show.
    for (int i = 0; i < 30; ++i) {
        engine.runFrame(1.0 / 60);
    }
    EXPECT_EQ(walker->transform().position(), glm::vec3(10, -100, 10));
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    EXPECT_TRUE(log.lines.empty());
}

TEST(NavigationSystemWithoutBackEnd, AgentWithoutAnySystemStaysPutWithAWarning) {
    // The threshold is lower than in the test above because here a warning is the expected result.
    LogRecord log(eng::LogLevel::Warning);
    eng::Engine engine(navRegistry());
    GameObject* walker = engine.createObject("Walker");
    walker->transform().setPosition({1, 2, 3});
    auto* agent = walker->addComponent<NavAgent>();
    engine.runFrame(1.0 / 60);
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->setDestination({0, 0, 0}));
    EXPECT_EQ(walker->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(log.lines.empty());
}

TEST(NavSurface, TrianglesFollowTheObjectsWorldTransform) {
    eng::Engine engine(navRegistry());
    GameObject* parent = engine.createObject("Block");
    parent->transform().setPosition({100, 2, 0});
    GameObject* o = engine.createObject("Road", parent);
    o->transform().setLocalPosition({0, 1, 5});
    o->transform().setLocalEulerAngles({0, 90, 0});
    o->transform().setLocalScale({2, 1, 3});
    auto* surface = o->addComponent<NavSurface>();
    surface->area = NavArea::Road;
    surface->size = {4, 10};
    surface->height = 0.5f;

    std::vector<NavTriangle> tris;
    surface->appendTriangles(tris);
    ASSERT_EQ(tris.size(), 2u);
    // The bounds start inverted, so the first corner sets both of them.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const NavTriangle& t : tris) {
        EXPECT_EQ(t.area, NavArea::Road);
        for (const glm::vec3& p : {t.a, t.b, t.c}) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // Local X (4 wide, scale 2) turns onto world Z, local Z (10 deep, scale 3) onto world X.
    EXPECT_NEAR(lo.x, 85.0f, 1e-3f);
    // The centre is at x = 100 and the turned depth is 10 * 3 = 30, which gives 100 - 15 and 100 +
    // 15. On Z the centre is 5 and the width is 4 * 2 = 8, which gives 1 to 9.
    EXPECT_NEAR(hi.x, 115.0f, 1e-3f);
    EXPECT_NEAR(lo.z, 1.0f, 1e-3f);
    EXPECT_NEAR(hi.z, 9.0f, 1e-3f);
    // Parent 2, local offset 1 and surface height 0.5 at a Y scale of 1 add up to 3.5.
    EXPECT_NEAR(lo.y, 3.5f, 1e-3f);
    EXPECT_NEAR(hi.y, 3.5f, 1e-3f);
    // Both triangles face up, so the rectangle is covered once.
    float area = 0.0f;
    for (const NavTriangle& t : tris) {
        // Half the Y of the cross product is the signed area seen from above. Triangles wound in
        // opposite ways would cancel out instead of adding up to 240.
        area += 0.5f * glm::cross(t.b - t.a, t.c - t.a).y;
    }
    EXPECT_NEAR(std::abs(area), 30.0f * 8.0f, 1e-2f);
}

TEST(NavSurface, UnusableSurfacesAddNothingAndSayWhy) {
    LogRecord log(eng::LogLevel::Error);
    eng::Engine engine(navRegistry());
    struct Case {
        const char* name;
        NavArea area;
        glm::vec2 size;
        float height;
    };
    const Case cases[] = {
        {"zero width", NavArea::Sidewalk, {0, 10}, 0},
        {"negative depth", NavArea::Sidewalk, {10, -1}, 0},
        {"height not a number", NavArea::Sidewalk, {10, 10}, NAN},
        {"unknown area", NavArea(7), {10, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object carries the case name, so the check at the end can require that the message
        // says which object is at fault.
        auto* s = engine.createObject(c.name)->addComponent<NavSurface>();
        s->area = c.area;
        s->size = c.size;
        s->height = c.height;
        std::vector<NavTriangle> tris;
        log.lines.clear();
        s->appendTriangles(tris);
        EXPECT_TRUE(tris.empty());
        // Must be an ASSERT, because the next line reads lines[0].
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.name), std::string::npos);
    }
}

} // namespace
