// The pedestrian pool: the distance rule, where re-placed pedestrians are put down, the heading of a
// pass, the pacing of passes and the drift step; and the "NavPath" markers' turn.
#include "traffic_fixture.h"

#include <glm/gtc/quaternion.hpp>

namespace traffic_test {
namespace {

class PedestrianPool : public TrafficFixture {
protected:
    game::MyTrafficController* makePool(eng::GameObject* bus, float delay = 5.0f) {
        poolObject = engine->createObject("Pedestrians");
        auto* pool = poolObject->addComponent<game::MyTrafficController>();
        pool->currentVehicle = bus;
        pool->DelayForFootPathTraffic = delay;
        return pool;
    }
    eng::GameObject* poolObject = nullptr;
};

TEST_F(PedestrianPool, ExactlyTheDistanceAwayStaysAndJustOverIsReplaced) {
    eng::GameObject* bus = makeBus({0, 0, 0});
    auto* pool = makePool(bus);
    // Distances in all three axes: (12, 16, 0) is exactly 20 away although only 12 horizontally.
    struct Case {
        const char* name;
        glm::vec3 position;
        bool replaced;
    };
    const Case cases[] = {{"Exactly20Up", {12, 16, 0}, false},
                          {"Exactly20Flat", {0, 0, -20}, false},
                          {"JustOver", {0, 0, 20.01f}, true},
                          {"Far", {300, 0, 0}, true},
                          {"Near", {3, 0, 4}, false}};
    for (const Case& c : cases) {
        makeMember(poolObject, c.name, eng::NavArea::Sidewalk, c.position);
    }
    frames(1); // no navmesh: re-placed pedestrians stay at the drop height
    seconds(1.0);
    for (const Case& c : cases) {
        eng::GameObject* o = poolObject->findChild(c.name);
        const auto& placed = o->getComponent<PlacementProbe>()->placed;
        // Enabled once when the scene object was made; once more per re-placement.
        EXPECT_EQ(placed.size(), c.replaced ? 2u : 1u) << c.name;
        const float drift = glm::distance(o->transform().position(), c.position);
        if (c.replaced) {
            EXPECT_FLOAT_EQ(placed.back().y, game::TrafficRecycler::kDropHeight) << c.name;
        } else {
            EXPECT_LT(drift, 1.0f) << c.name << " was moved";
        }
    }
    EXPECT_EQ(pool->replacedCount(), 2);
}

TEST_F(PedestrianPool, OffsetsRunFromTenToOneShortOfTheDistanceInEveryQuadrant) {
    eng::GameObject* bus = makeBus({40, 0, -25});
    auto* pool = makePool(bus, 0.5f);
    for (int i = 0; i < 40; ++i) {
        makeMember(poolObject, "P" + std::to_string(i), eng::NavArea::Sidewalk, {1000, 0, 0});
    }
    // No navmesh: every pedestrian stays far away and is re-placed in every pass.
    seconds(30.0);
    std::set<std::pair<int, int>> quadrants;
    float lo = 100, hi = 0;
    int samples = 0;
    for (eng::Transform* child : poolObject->transform().children()) {
        const auto& placed = child->gameObject().getComponent<PlacementProbe>()->placed;
        for (size_t k = 1; k < placed.size(); ++k) {
            const glm::vec3 offset = placed[k] - glm::vec3(40, 0, -25);
            for (float axis : {offset.x, offset.z}) {
                ASSERT_GE(std::fabs(axis), 10.0f);
                ASSERT_LE(std::fabs(axis), 19.0f);
                lo = std::min(lo, std::fabs(axis));
                hi = std::max(hi, std::fabs(axis));
            }
            EXPECT_FLOAT_EQ(placed[k].y, -100.0f);
            quadrants.insert({offset.x > 0, offset.z > 0});
            ++samples;
        }
    }
    EXPECT_GT(samples, 150); // 40 re-placed per pass of 6.5 s
    EXPECT_EQ(quadrants.size(), 4u);
    EXPECT_LT(lo, 10.2f);
    EXPECT_GT(hi, 18.8f);
    EXPECT_EQ(pool->replacedCount(), samples);
}

TEST_F(PedestrianPool, PedestriansOfAPassFaceTheBusHeadingPlus75AndWalkToTheirFirstChild) {
    flatNavmesh(eng::NavArea::Sidewalk, 120);
    for (float busYaw : {0.0f, 30.0f, -120.0f}) {
        SCOPED_TRACE(busYaw);
        eng::GameObject* bus = makeBus({0, 0, 0}, busYaw);
        auto* pool = makePool(bus);
        eng::GameObject* p = makeMember(poolObject, "P", eng::NavArea::Sidewalk, {0, 0, 40});
        frames(1);
        ASSERT_EQ(pool->replacedCount(), 1);
        EXPECT_GT(p->transform().position().y, 0.0f) << "the navmesh takes it";
        const glm::quat expected = eng::Transform::eulerToQuat({0, busYaw + 75.0f, 0});
        EXPECT_GT(std::fabs(glm::dot(p->transform().localRotation(), expected)), 0.9999f);
        EXPECT_NEAR(std::remainder(pool->pathPos.y - (busYaw + 75.0f), 360.0f), 0.0f, 1e-3f);
        // The destination is where the first child stands after the turn: 10 m ahead on the new heading.
        auto* agent = p->getComponent<eng::NavAgent>();
        ASSERT_TRUE(agent->hasPath());
        const glm::vec3 ahead = p->transform().position() + expected * glm::vec3(0, 0, 10);
        EXPECT_LT(glm::distance(glm::vec2(agent->destination().x, agent->destination().z),
                                glm::vec2(ahead.x, ahead.z)),
                  0.2f);
        engine->destroyImmediate(poolObject);
        engine->destroyImmediate(bus);
    }
}

TEST_F(PedestrianPool, APassWaitsTheFifteenHundredthsPerReplacedPedestrianThenThePause) {
    struct Case {
        int far;
        double nextPassAt;
    };
    for (const Case c : {Case{0, 5.0}, Case{2, 5.3}, Case{4, 5.6}}) {
        SCOPED_TRACE(c.far);
        eng::GameObject* bus = makeBus({0, 0, 0});
        auto* pool = makePool(bus);
        makeMember(poolObject, "Near", eng::NavArea::Sidewalk, {2, 0, 2});
        for (int i = 0; i < c.far; ++i) {
            // So far away that the drift of a few seconds cannot bring them near.
            makeMember(poolObject, "Far" + std::to_string(i), eng::NavArea::Sidewalk, {500, 0, 500});
        }
        const double start = engine->time().time();
        frames(1);
        ASSERT_EQ(pool->passCount(), 1);
        const double took = runUntil([&] { return pool->passCount() == 2; }, 10.0);
        EXPECT_NEAR(engine->time().time() - start, c.nextPassAt, 0.05) << "after " << took << " s";
        engine->destroyImmediate(poolObject);
        engine->destroyImmediate(bus);
    }
}

TEST_F(PedestrianPool, EveryChildDriftsAlongItsOwnAxesActiveOrNot) {
    eng::GameObject* bus = makeBus({0, 0, 0});
    makePool(bus);
    eng::GameObject* turned =
        makeMember(poolObject, "Turned", eng::NavArea::Sidewalk, {1, 0, 1}, {0, 0, 10}, false);
    turned->transform().setEulerAngles({0, 90, 0});
    eng::GameObject* asleep =
        makeMember(poolObject, "Asleep", eng::NavArea::Sidewalk, {-1, 0, 1}, {0, 0, 10}, false);
    asleep->setActive(false);
    frames(1);
    const glm::vec3 turnedAt = turned->transform().position(), asleepAt = asleep->transform().position();
    seconds(2.0);
    // 0.5 m per second along each local axis: turned 90 degrees, local +Z is world +X, local +X world -Z.
    EXPECT_LT(glm::distance(turned->transform().position() - turnedAt, glm::vec3(1, 1, -1)), 0.02f);
    EXPECT_LT(glm::distance(asleep->transform().position() - asleepAt, glm::vec3(1, 1, 1)), 0.02f);
}

TEST_F(PedestrianPool, WithoutTheBusThePoolIsLeftAloneWithAnError) {
    int errors = 0;
    const int listener = eng::Log::addListener(
        [&](eng::LogLevel level, std::string_view) { errors += level == eng::LogLevel::Error; });
    auto* pool = makePool(nullptr);
    makeMember(poolObject, "P", eng::NavArea::Sidewalk, {500, 0, 0});
    seconds(12.0);
    eng::Log::removeListener(listener);
    EXPECT_EQ(errors, 1) << "one error, not one per pass";
    EXPECT_EQ(pool->replacedCount(), 0);
    EXPECT_GE(pool->passCount(), 3);
}

TEST_F(PedestrianPool, AMarkerTurnsAPedestrianOnceUntilItLeavesAndEntersAgain) {
    eng::GameObject* walker = makeWalker({-10, 0, 0});
    makeMarker("NavPath", {0, 0, 0}, 90);
    makeMarker("NavPath", {2, 0, 0}, 180); // overlaps the first one
    makeMarker("Untagged", {6, 0, 0}, -45);
    auto* footpathian = walker->getComponent<game::Footpathian>();
    auto yaw = [&] { return walker->transform().localEulerAngles().y; };
    auto walkTo = [&](float x) {
        // Moved by code, a metre per frame, as a pedestrian carried along by its agent.
        while (std::fabs(walker->transform().position().x - x) > 0.01f) {
            const float from = walker->transform().position().x;
            walker->transform().setPosition({from + std::clamp(x - from, -0.5f, 0.5f), 0, 0});
            frames(1);
        }
        frames(2);
    };
    walkTo(0);
    EXPECT_TRUE(footpathian->isMoveOnRightPosition);
    EXPECT_NEAR(yaw(), 90.0f, 0.01f);
    walkTo(2.5f); // into the second marker while still inside the first: no turn
    EXPECT_NEAR(yaw(), 90.0f, 0.01f);
    EXPECT_EQ(footpathian->turnCount(), 1);
    walkTo(6); // out of both (an exit clears the flag); the untagged trigger changes nothing
    EXPECT_FALSE(footpathian->isMoveOnRightPosition);
    EXPECT_NEAR(yaw(), 90.0f, 0.01f);
    walkTo(2.5f); // back into the second marker only
    EXPECT_TRUE(footpathian->isMoveOnRightPosition);
    EXPECT_NEAR(std::fabs(yaw()), 180.0f, 0.01f);
    EXPECT_EQ(footpathian->turnCount(), 2);
}

} // namespace
} // namespace traffic_test
