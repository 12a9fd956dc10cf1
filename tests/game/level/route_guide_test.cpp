// The guide arrow on a small route along +Z: checkpoints CP1 (z 50) and CP2 (z 150), with stop A at
// z 100 between them and stop B, next in the stop chain, at z 130.
#include "engine/physics/collider.h"
#include "engine/render/mini_map_marker.h"
#include "game/bus/parking_controller.h"
#include "game/level/check_point_controller.h"
#include "game/level/route_guide.h"
#include "game/support/game_fixture.h"

#include <cmath>

namespace {

class RouteGuideTest : public game_test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        bus = engine->createObject("Bus");
        bus->setTag("Player");
        route = engine->createObject("Level");
        cp1 = place("CP1", 50.0f);
        cp2 = place("CP2", 150.0f);
        cp1->addComponent<game::CheckPointController>()->nextCheckPoint = eng::ObjectRef(cp2);
        cp2->addComponent<game::CheckPointController>();
        cp2->setActive(false);
        stopA = place("StopA", 100.0f);
        stopB = place("StopB", 130.0f);
        stopA->addComponent<game::ParkingController>()->nextParkingLot = eng::ObjectRef(stopB);
        stopB->addComponent<game::ParkingController>();
        stopB->setActive(false);

        eng::GameObject* guideObject = engine->createObject("Guide");
        arrow = engine->createObject("Arrow", guideObject);
        guide = guideObject->addComponent<game::RouteGuide>();
        guide->route = eng::ObjectRef(route);
        guide->arrow = eng::ObjectRef(arrow);
        frames(1);
    }
    eng::GameObject* place(const std::string& name, float z) {
        eng::GameObject* o = engine->createObject(name, route);
        o->transform().setPosition({0, 0, z});
        o->addComponent<eng::BoxCollider>()->setTrigger(true);
        return o;
    }
    eng::GameObject* waitingMark() const { return route->findChild("WaitingMark_StopB"); }
    /// Heading of the arrow's tip on the ground, degrees (0 along +Z, 90 along +X).
    float arrowHeading() const {
        const glm::vec3 f = arrow->transform().forward();
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
    }

    eng::GameObject* bus = nullptr;
    eng::GameObject* route = nullptr;
    eng::GameObject *cp1 = nullptr, *cp2 = nullptr, *stopA = nullptr, *stopB = nullptr;
    eng::GameObject* arrow = nullptr;
    game::RouteGuide* guide = nullptr;
};

TEST_F(RouteGuideTest, FollowsTheCheckpointsAndServesEachStopOnTheWay) {
    EXPECT_EQ(guide->targetName(), "CP1");
    EXPECT_TRUE(arrow->activeSelf());
    EXPECT_NEAR(arrowHeading(), 0.0f, 1.0f);

    // Past CP1 the stop between it and CP2 comes first.
    cp1->setActive(false);
    cp2->setActive(true);
    bus->transform().setPosition({0, 0, 60});
    frames(1);
    EXPECT_EQ(guide->targetName(), "StopA");

    // Overshooting the stop turns the arrow back to it rather than on to the checkpoint.
    bus->transform().setPosition({0, 0, 125});
    frames(1);
    EXPECT_EQ(guide->targetName(), "StopA");
    EXPECT_NEAR(std::fabs(arrowHeading()), 180.0f, 1.0f);

    // Stop A done: stop B, the next of the chain, before CP2.
    stopA->setActive(false);
    stopB->setActive(true);
    frames(1);
    EXPECT_EQ(guide->targetName(), "StopB");
    stopB->setActive(false);
    frames(1);
    EXPECT_EQ(guide->targetName(), "CP2");
    EXPECT_NEAR(arrowHeading(), 0.0f, 1.0f);
}

TEST_F(RouteGuideTest, WaitingStopsAreOnTheMapUntilTheirTurn) {
    eng::GameObject* mark = waitingMark();
    ASSERT_TRUE(mark) << "stop B waits in the chain";
    auto* marker = mark->getComponent<eng::MiniMapMarker>();
    ASSERT_TRUE(marker);
    EXPECT_NEAR(mark->transform().position().z, 130.0f, 0.01f);
    EXPECT_EQ(route->findChild("WaitingMark_StopA"), nullptr) << "the active stop has its own marker";

    stopA->setActive(false);
    stopB->setActive(true);
    frames(2);
    EXPECT_EQ(waitingMark(), nullptr) << "stop B's own marker takes over";
}

TEST_F(RouteGuideTest, ArrowHidesWhenNothingIsLeftAndWithoutARoute) {
    cp1->setActive(false);
    stopA->setActive(false);
    frames(1);
    EXPECT_EQ(guide->targetName(), "") << "no checkpoint is active any more";
    EXPECT_FALSE(arrow->activeSelf());

    // A scene without a level: the guide gives up looking and keeps its arrow hidden.
    eng::GameObject* lone = engine->createObject("LoneGuide");
    eng::GameObject* loneArrow = engine->createObject("Arrow", lone);
    lone->addComponent<game::RouteGuide>()->arrow = eng::ObjectRef(loneArrow);
    frames(15);
    EXPECT_EQ(lone->getComponent<game::RouteGuide>()->targetName(), "");
}

TEST_F(RouteGuideTest, ArrowShowsItsFaceToTheCameraAndPointsToTheTargetsSide) {
    eng::GameObject* camera = engine->createObject("Camera");
    camera->transform().setPosition({0, 6, -13});
    guide->viewer = eng::ObjectRef(camera);
    struct Case {
        glm::vec3 target;
        float tipX, tipY; // signs of the arrow tip's world x and y (0: about zero)
    };
    // Ahead reads as "up" on the screen, a target to either side as that side, behind as "down".
    const Case cases[] = {{{0, 0, 50}, 0, 1}, {{-40, 0, 5}, -1, 0}, {{40, 0, 5}, 1, 0}, {{0, 0, -60}, 0, -1}};
    for (const Case& c : cases) {
        cp1->transform().setPosition(c.target);
        frames(1);
        ASSERT_EQ(guide->targetName(), "CP1");
        const glm::vec3 tip = arrow->transform().forward();
        const glm::vec3 face = arrow->transform().up();
        const glm::vec3 toCamera =
            glm::normalize(camera->transform().position() - arrow->transform().position());
        EXPECT_GT(glm::dot(face, toCamera), 0.5f) << "the face turns to the camera";
        EXPECT_NEAR(glm::dot(tip, face), 0.0f, 1e-4f);
        auto sign = [](float v) { return std::fabs(v) < 0.3f ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
        EXPECT_EQ(sign(tip.x), c.tipX) << c.target.x << " " << c.target.z;
        EXPECT_EQ(sign(tip.y), c.tipY) << c.target.x << " " << c.target.z;
    }
}

} // namespace
