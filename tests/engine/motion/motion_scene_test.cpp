/*
 * Loads small JSON scenes through SceneLoader on the fixture's engine and checks what comes of
 * them. Accepted scenes are run for some frames, then door positions, a mover's progress and an
 * animator's state are compared with worked values. Refused scenes are judged by the object path,
 * field and message left in LoadError. DoorSwitcher has to be in the registry before a scene
 * naming it is loaded, so the fixture's constructor registers it.
 */
#include "engine/motion/animation_library.h"
#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/scene/scene_loader.h"
#include "motion_test_support.h"

using namespace eng;
using namespace motion_test;

namespace {

/// Hands door controllers to the door animators, half the doors each, the way a bus does.
class DoorSwitcher : public Component {
public:
    std::vector<AnimatorControllerRef> controllers; // open first, open second, close first, close second
    std::vector<ObjectRef> doors;
    // offset picks the pair: 0 for opening, 2 for closing. With two doors, door 0 gets
    // controllers[offset] and door 1 gets controllers[offset + 1], so closing uses entries 2 and
    // 3. With an odd count the larger half takes the second controller. The list must hold four
    // entries, and each door needs an Animator.
    void apply(int offset) {
        for (size_t i = 0; i < doors.size(); ++i) {
            auto* animator = doors[i]->getComponent<Animator>();
            animator->setController(
                controllers[static_cast<size_t>(offset) + (i < doors.size() / 2 ? 0 : 1)].get());
            // The scene leaves the animators disabled, so a door starts to move here, after its
            // controller is in place.
            animator->setEnabled(true);
        }
    }
    void Open() { apply(0); }
    void Close() { apply(2); }
    // These strings are the contract with the scene text: the JSON uses the type and field names,
    // sendMessage uses the operation names, and load errors join type and field as
    // "DoorSwitcher.controllers".
    static void describe(TypeBuilder<DoorSwitcher>& t) {
        t.name("DoorSwitcher")
            .field("controllers", &DoorSwitcher::controllers)
            .field("doors", &DoorSwitcher::doors);
        t.op("Open", &DoorSwitcher::Open).op("Close", &DoorSwitcher::Close);
    }
};

class MotionScene : public MotionFixture {
protected:
    // GoogleTest builds a new fixture for each test, but the animation library is reached through
    // a static call and not through the engine, so it is emptied here as well.
    MotionScene() {
        types.registry.add<DoorSwitcher>();
        AnimationLibrary::clear();
    }
};

TEST_F(MotionScene, DoorControllersNamedInASceneOpenAndCloseTheDoors) {
    // The doors are named by path from the root, "Bus/Front", although those children stand later
    // in the same document than the component that refers to them.
    Json doc = Json::parse(R"({"format": 1, "objects": [
      {"name": "Bus", "components": [{"type": "DoorSwitcher",
         "controllers": ["door_open_first", "door_open_second", "door_close_first", "door_close_second"],
         "doors": ["Bus/Front", "Bus/Rear"]}],
       "children": [
         {"name": "Front", "position": [1, 0, 4], "components": [{"type": "Animator", "enabled": false}]},
         {"name": "Rear", "position": [1, 0, -2], "components": [{"type": "Animator", "enabled": false}]}]}
    ]})");
    SceneLoader loader(engine);
    LoadError error;
    ASSERT_TRUE(loader.loadScene(doc, "doors.json", &error)) << error.text();
    GameObject* bus = engine.find("Bus");
    GameObject* front = bus->findChild("Front");
    GameObject* rear = bus->findChild("Rear");
    run(10);
    EXPECT_EQ(front->transform().localPosition(), glm::vec3(1, 0, 4)) << "disabled animators wait";
    // The front door slides from x = 1 to 0 and the rear one from 1 to 2, which shows that the two
    // halves received different controllers. Their z values must stay as the scene set them.
    bus->sendMessage("Open");
    runSeconds(1.0);
    EXPECT_TRUE(near3(front->transform().localPosition(), {0, 0, 4}));
    EXPECT_TRUE(near3(rear->transform().localPosition(), {2, 0, -2}));
    bus->sendMessage("Close");
    runSeconds(1.0);
    EXPECT_TRUE(near3(front->transform().localPosition(), {1, 0, 4}));
    EXPECT_TRUE(near3(rear->transform().localPosition(), {1, 0, -2}));

    // A controller name that does not exist is refused while loading (and by validation), with the
    // field named, rather than leaving a door that never moves.
    LogCapture log;
    Json bad = doc;
    // The first bus is still in the engine, so the copy needs its own name for the last check to
    // tell whether anything of it was created.
    bad["objects"][0]["name"] = "Bus2";
    bad["objects"][0]["components"][0]["controllers"][1] = "door_open_sideways";
    // With no doors listed, the altered controller name is the one thing left in this component
    // that can fail to resolve.
    bad["objects"][0]["components"][0]["doors"] = Json::array();
    EXPECT_FALSE(loader.loadScene(bad, "doors2.json", &error));
    EXPECT_EQ(error.field, "DoorSwitcher.controllers") << error.text();
    // The index in the message counts from zero and matches the entry replaced above.
    EXPECT_NE(error.message.find("[1]: no usable animation controller 'door_open_sideways'"),
              std::string::npos);
    EXPECT_FALSE(engine.find("Bus2")) << "nothing of the refused file is left";
}

TEST_F(MotionScene, MoversAndAnimatorsAreSetUpFromASceneFile) {
    // The route is 6 m long and the car does 3 m/s, so one leg takes two seconds. Entries of
    // "events" line up with the waypoints by index, which puts "Done" on waypoint 1, child B.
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
    // In 2.5 s the car covers 7.5 m: 6 m out and 1.5 m back, so z is 4.5. The single frame run
    // before adds another 0.05 m, which the tolerance of 0.06 leaves room for.
    EXPECT_NEAR(car->transform().position().z, 6.0f - 1.5f, 0.06f) << "there and turned back";
    // The index is that of the last waypoint reached, and on the way back waypoint 0 is still
    // ahead.
    EXPECT_EQ(mover->currentIndex(), 1);
    EXPECT_EQ(car->getComponent<CompletionCounter>()->calls, 1) << "the path's event for waypoint 1";
    auto* animator = engine.find("Passenger")->getComponent<Animator>();
    EXPECT_EQ(animator->currentState(), "Idle");

    const TypeInfo* t = types.registry.find("Animator");
    ASSERT_TRUE(t && t->findField("controller"));
    // Read through the type description, the controller comes back as the name the scene gave, not
    // as a pointer.
    EXPECT_EQ(t->findField("controller")->get(*animator), "passenger");
}

} // namespace

namespace {

// Animation names a scene gives are loaded with it: a name with no usable asset is refused then (and
// by validation), naming the object and the field, instead of an animation that never plays.
TEST_F(MotionScene, AnimationNamesWithNoUsableAssetAreRefusedWhenTheSceneLoads) {
    // The component is raw JSON text that is spliced into a one-object scene; the field is what
    // the error must name.
    struct Case {
        const char* component;
        const char* field;
    };
    // In the second case the first clip is usable, as the accepted scene below shows, so one bad
    // entry is enough to refuse the whole list.
    const Case cases[] = {
        {R"({"type": "Animator", "controller": "door_opens_sideways"})", "Animator.controller"},
        {R"({"type": "SimpleAnimation", "clips": ["menu_camera_drift", "menu_camera_spin"]})",
         "SimpleAnimation.clips"},
    };
    for (const Case& c : cases) {
        const Json doc =
            Json::parse(std::string(R"({"format": 1, "objects": [{"name": "Door", "components": [)") +
                        c.component + "]}]}");
        // A new loader and error for each case keep the result of one from satisfying the checks
        // of the next.
        SceneLoader loader(engine);
        LoadError error;
        EXPECT_FALSE(loader.validateScene(doc, "doors.json", &error)) << c.field;
        EXPECT_EQ(error.objectPath, "Door") << error.text();
        EXPECT_EQ(error.field, c.field) << error.text();
        EXPECT_NE(error.message.find("no usable animation"), std::string::npos) << error.text();
    }
    // The counterpart with usable names has the same shape, so the refusals above come from the
    // names and not from how the document is built.
    const Json good = Json::parse(R"({"format": 1, "objects": [{"name": "Door", "components": [
        {"type": "Animator", "controller": "door_open_first"},
        {"type": "SimpleAnimation", "clips": ["menu_camera_drift"]}]}]})");
    SceneLoader loader(engine);
    LoadError error;
    EXPECT_TRUE(loader.validateScene(good, "doors.json", &error)) << error.text();
}

} // namespace
