#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/scene/scene_loader.h"
#include "motion_test_support.h"

using namespace eng;
using namespace motion_test;

namespace {

class MotionScene : public MotionFixture {};

TEST_F(MotionScene, MoversAndAnimatorsAreSetUpFromASceneFile) {
    Json doc = Json::parse(R"({"format": 1, "objects": [
      {"name": "Route", "components": [{"type": "WaypointPath", "loop": false, "events": ["", "Done"]}],
       "children": [{"name": "A", "position": [0, 0, 0]}, {"name": "B", "position": [0, 0, 6]}]},
      {"name": "Car", "position": [5, 0, 5],
       "components": [{"type": "SplineMover", "path": "Route", "speed": 3, "playOnStart": true,
                       "loopMode": 2}, {"type": "CompletionCounter"}]},
      {"name": "Passenger",
       "components": [{"type": "Animator", "controller": "passenger"}],
       "children": [{"name": "Body"}, {"name": "LegL"}, {"name": "LegR"}, {"name": "ArmL"}, {"name": "ArmR"}]}
    ]})");
    SceneLoader loader(engine);
    LoadError error;
    auto roots = loader.loadScene(doc, "motion_scene.json", &error);
    ASSERT_TRUE(roots) << error.text();
    GameObject* car = engine.find("Car");
    auto* mover = car->getComponent<SplineMover>();
    ASSERT_TRUE(mover);
    EXPECT_EQ(mover->loopMode, LoopMode::PingPong);
    engine.runFrame(kFrame);
    EXPECT_TRUE(mover->isMoving());
    runSeconds(2.5);
    EXPECT_NEAR(car->transform().position().z, 6.0f - 1.5f, 0.06f) << "there and turned back";
    EXPECT_EQ(mover->currentIndex(), 1);
    EXPECT_EQ(car->getComponent<CompletionCounter>()->calls, 1) << "the path's event for waypoint 1";
    auto* animator = engine.find("Passenger")->getComponent<Animator>();
    EXPECT_EQ(animator->currentState(), "Idle");

    const TypeInfo* t = types.registry.find("Animator");
    ASSERT_TRUE(t && t->findField("controller"));
    EXPECT_EQ(t->findField("controller")->get(*animator), "passenger");
}

} // namespace
