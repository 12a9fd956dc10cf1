/*
 * Checks that the null navigation system answers bakes, lookups and agents with empty results, and
 * that the rectangle helper produces correctly wound ground triangles.
 */
#include "engine/core/log.h"
#include "engine/navigation/null_nav_system.h"
#include <gtest/gtest.h>

namespace {

using eng::NavArea;

TEST(NullNavSystem, BakesNothingAndRefusesEveryAgent) {
    eng::Log::setConsoleEnabled(false);
    eng::NullNavSystem nav;
    std::vector<eng::NavTriangle> ground;
    // The ground is valid, so the refusals below come from the system and not from bad input.
    eng::appendNavRect(ground, {-10, -10}, {10, 10}, 0, NavArea::Sidewalk);
    for (NavArea area : {NavArea::Sidewalk, NavArea::Road}) {
        EXPECT_FALSE(nav.bake(area, ground, eng::NavBakeSettings{}));
        EXPECT_FALSE(nav.hasNavMesh(area));
        EXPECT_FALSE(nav.findNearest(area, {0, 0, 0}, {5, 150, 5}).has_value());
        EXPECT_FALSE(nav.addAgent(area, {0, -100, 0}, eng::NavAgentParams{}).has_value());
    }
    EXPECT_EQ(nav.agentCount(), 0u);

    // Queries on an id that was never handed out are harmless.
    const eng::NavAgentId stranger{7};
    EXPECT_FALSE(nav.setDestination(stranger, {1, 0, 1}));
    // These three calls return nothing; the test asks that they run without harm and leave the
    // answers below empty.
    nav.setMaxSpeed(stranger, 2.0f);
    nav.removeAgent(stranger);
    nav.update(0.02f);
    EXPECT_FALSE(nav.agentPosition(stranger).has_value());
    EXPECT_EQ(nav.agentVelocity(stranger), glm::vec3(0.0f));
    EXPECT_FALSE(nav.hasReachedDestination(stranger));
    eng::Log::setConsoleEnabled(true);
}

TEST(NavGeometry, RectangleIsTwoUpFacingTrianglesCoveringIt) {
    std::vector<eng::NavTriangle> out;
    eng::appendNavRect(out, {1, 2}, {4, 6}, 0.5f, NavArea::Road);
    ASSERT_EQ(out.size(), 2u);
    float area = 0.0f;
    for (const eng::NavTriangle& t : out) {
        EXPECT_EQ(t.area, NavArea::Road);
        // The length of this cross product is twice the triangle's area, and the sign of its Y
        // tells which way the triangle faces.
        const glm::vec3 normal = glm::cross(t.b - t.a, t.c - t.a);
        EXPECT_GT(normal.y, 0.0f);
        area += 0.5f * glm::length(normal);
        for (const glm::vec3& p : {t.a, t.b, t.c}) {
            EXPECT_FLOAT_EQ(p.y, 0.5f);
            // Exact comparison works because small whole numbers have exact float values.
            EXPECT_TRUE((p.x == 1 || p.x == 4) && (p.z == 2 || p.z == 6));
        }
    }
    // The rectangle is 3 wide and 4 deep, so both halves together must give 12.
    EXPECT_FLOAT_EQ(area, 12.0f);
}

} // namespace
