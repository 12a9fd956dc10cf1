// The cameras never look through a wall: at every bus stop of every level, with the bus standing in
// the stop's zone, the boarding camera sees both doors and the chase camera sees the bus.
#include "engine/physics/rigidbody.h"
#include "engine/render/clear_view_camera.h"
#include "engine/render/follow_camera.h"
#include "engine/scene/raycast_source.h"
#include "game/bus/parking_controller.h"
#include "game/level/level_loader.h"
#include "level_fixture.h"

#include <string>

using game::GameContants;
using level_test::LevelFixture;

namespace {

class CameraSight : public LevelFixture, public ::testing::WithParamInterface<int> {};

TEST_P(CameraSight, BoardingAndChaseCamerasSeeTheBusAtEveryStop) {
    openLevel(GetParam());
    switchOffTraffic(); // nothing passing between the camera and the bus
    eng::GameObject& content = *engine->findObjectOfType<game::LevelLoader>()->levelContent();
    eng::GameObject* bus = engine->findByPath("Bus");
    eng::GameObject* boarding = engine->findByPath("Bus/ParkingCam");
    auto* view = boarding->getComponent<eng::ClearViewCamera>();
    auto* chase = engine->findByPath("MainCamera")->getComponent<eng::FollowCamera>();
    const auto* rays = engine->findSystem<eng::RaycastSource>();
    ASSERT_TRUE(view && chase && rays);
    bus->getComponent<eng::Rigidbody>()->setKinematic(true);

    eng::GameObject* stops = content.findChild("BusStops");
    ASSERT_TRUE(stops);
    for (size_t i = 0; i < stops->childCount(); ++i) {
        eng::GameObject* stop = stops->child(i);
        SCOPED_TRACE(stop->name());
        stop->setActive(true); // its shelter stands, as when the bus arrives
        bus->transform().setPosition(stop->transform().position());
        bus->transform().setRotation(stop->transform().rotation());
        frames(2);
        boarding->setActive(true);
        frames(1);
        ASSERT_GE(view->viewpointIndex(), 0);
        EXPECT_EQ(view->visibleTargets(view->viewpointIndex()), static_cast<int>(view->targets.size()))
            << "the boarding camera sees every door";
        boarding->setActive(false);

        chase->snap();
        const glm::vec3 eye = chase->transform().position();
        const glm::vec3 look = bus->transform().position() + glm::vec3(0, chase->lookHeight, 0);
        EXPECT_FALSE(rays->firstSolidHit(look, eye, bus)) << "the chase camera sees the bus";
        EXPECT_FALSE(rays->firstSolidHit(eye, look, bus));
        stop->setActive(i == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, CameraSight, ::testing::Range(0, GameContants::kLevelCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

} // namespace
