/*
 * Plays animation controllers and clips on small object trees and checks both the logical state
 * and the transforms that result. Controllers come from JSON written in the tests or by name
 * through AnimationLibrary; an Animator then evaluates parameters and transitions as the engine
 * runs frames and poses children found by track path. Parameter changes therefore show in the
 * state only after a frame has run. The library is shared static state, cleared around each test,
 * while controllers and clips parsed locally stay owned by the test and must outlive their use by
 * a component.
 */
#include "engine/motion/animation_library.h"
#include "engine/motion/animator.h"
#include "engine/motion/simple_animation.h"
#include "motion_test_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace eng;
using namespace motion_test;

namespace {

// Two states that put the child "Arm" at different local positions, switched by a bool and a trigger.
constexpr const char* kSwitchController = R"({
  "format": 1, "defaultState": "Down",
  "parameters": [{"name": "up", "type": "bool"}, {"name": "wave", "type": "trigger"}],
  "states": [
    {"name": "Down", "duration": 1, "loop": true,
     "tracks": [{"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]]]}]},
    {"name": "Up", "duration": 1, "loop": true,
     "tracks": [{"path": "Arm", "property": "position", "keys": [[0, [0, 2, 0]]]}]},
    {"name": "Wave", "duration": 0.5,
     "tracks": [{"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 90]]]}]}
  ],
  "transitions": [
    {"from": "Down", "to": "Up", "fade": 0.5, "conditions": [{"bool": "up"}]},
    {"from": "Up", "to": "Down", "conditions": [{"bool": "up", "equals": false}]},
    {"from": "any", "to": "Wave", "conditions": [{"trigger": "wave"}]},
    {"from": "Wave", "to": "Down", "exitTime": 1.0}
  ]
})";

// Maps an angle to the nearest equivalent between -180 and 180, so that checks do not depend on
// how Euler angles are wrapped: 280 becomes -80 and 350 becomes -10.
float signedDegrees(float degrees) {
    return std::remainder(degrees, 360.0f);
}

// Empties the animation library before and after each test, so that a controller registered or
// loaded by one test cannot be found by the next.
class AnimationTest : public MotionFixture {
protected:
    void SetUp() override { AnimationLibrary::clear(); }
    void TearDown() override { AnimationLibrary::clear(); }

    // Parses the shared JSON and hands ownership to the library, which returns the pointer the
    // animators use. That pointer belongs to the library, so it must not be used after clear. The
    // name "switch" is fixed, so a test with several figures calls this once and shares the
    // result.
    const AnimatorController* switchController() {
        std::string error;
        auto c = AnimationLibrary::parseController(kSwitchController, "switch", &error);
        EXPECT_TRUE(c) << error;
        return AnimationLibrary::addController("switch", std::move(c));
    }
};

TEST_F(AnimationTest, BoolTransitionCrossFadesAndSwitchesBack) {
    GameObject* body = engine.createObject("Body");
    GameObject* arm = engine.createObject("Arm", body);
    auto* animator = body->addComponent<Animator>();
    animator->setController(switchController());
    EXPECT_EQ(animator->currentState(), "Down");
    run(5);
    EXPECT_EQ(animator->currentState(), "Down");
    animator->setBool("up", true);
    // One frame is enough for the condition to be seen. From then on currentState names the
    // target, although the pose is still being blended from the old state.
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Up");
    EXPECT_TRUE(animator->isInTransition());
    // With half of the fade done, the arm stands midway between the 0 of "Down" and the 2 of "Up",
    // which is 1.
    runSeconds(0.25);
    EXPECT_NEAR(arm->transform().localPosition().y, 1.0f, 0.05f) << "half way through the 0.5 s cross-fade";
    runSeconds(0.5);
    EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 2.0f);
    // The transition back declares no fade, so a single frame changes both the state and the pose.
    animator->setBool("up", false);
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Down");
    EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 0.0f) << "no fade: at once";
}

TEST_F(AnimationTest, CullingKeepsFiguresOutOfTheCamerasSightStillButTheirStateGoing) {
    GameObject* body = engine.createObject("Body");
    GameObject* arm = engine.createObject("Arm", body);
    // The camera positions below are chosen relative to z = 50; the distances in the cases follow
    // from it.
    body->transform().setPosition({0, 0, 50});
    auto* animator = body->addComponent<Animator>();
    animator->setController(switchController());
    animator->cullingDistance = 40.0f;
    run(2);
    EXPECT_FALSE(animator->culled()) << "no main camera: always posed";

    GameObject* camera = engine.createObject("Camera");
    // The animator measures against the object carrying this tag; until one exists, as in the
    // check above, nothing is culled.
    camera->setTag("MainCamera");
    struct Case {
        const char* what;
        glm::vec3 camera;
        float yawDegrees;
        bool culled;
    };
    // With no yaw the camera looks along +Z. From z = 5 the figure is about 45 units away, beyond
    // the 40 allowed; from z = 60 it is near but 10 units behind. At z = 51 it is just 1 unit
    // behind, where limbs could still reach into view, so it stays posed.
    const Case cases[] = {
        {"in front, near", {0, 2, 40}, 0, false},
        {"in front, farther than the culling distance", {0, 2, 5}, 0, true},
        {"near, but well behind the camera", {0, 2, 60}, 0, true},
        {"near and just behind the camera's plane", {0, 2, 51}, 0, false},
        {"near, camera turned towards it", {0, 2, 60}, 180, false},
    };
    for (const Case& c : cases) {
        camera->transform().setPosition(c.camera);
        camera->transform().setRotation(glm::angleAxis(glm::radians(c.yawDegrees), glm::vec3(0, 1, 0)));
        animator->setBool("up", true);
        run(60); // past the cross-fade
        EXPECT_EQ(animator->culled(), c.culled) << c.what;
        EXPECT_EQ(animator->currentState(), "Up") << c.what << ": states go on while culled";
        // A culled arm keeps its last written position. That is 0 because the previous round ended
        // in "Down", so an untouched arm can be told from a posed one, which would stand at 2.
        EXPECT_FLOAT_EQ(arm->transform().localPosition().y, c.culled ? 0.0f : 2.0f) << c.what;
        // Returns to "Down" without a fade, so two frames suffice to put the state and the arm
        // back for the next case.
        animator->setBool("up", false);
        run(2);
        EXPECT_EQ(animator->currentState(), "Down") << c.what;
        EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 0.0f) << c.what;
    }

    // Coming into sight again shows the pose of the moment at once.
    camera->transform().setPosition({0, 2, 5});
    // Identity rotation, as glm takes w first. The last case left the camera turned by 180
    // degrees, which would cull the figure for the wrong reason.
    camera->transform().setRotation(glm::quat(1, 0, 0, 0));
    animator->setBool("up", true);
    run(60);
    EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 0.0f);
    camera->transform().setPosition({0, 2, 40});
    // A single frame must be enough: the cross-fade ran to its end while the figure was culled, so
    // the arm jumps straight to 2 instead of starting to blend now.
    engine.runFrame(kFrame);
    EXPECT_FALSE(animator->culled());
    EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 2.0f);
}

TEST_F(AnimationTest, WithoutPresentedFramesCulledFiguresAreNeverPosedButOthersAre) {
    GameObject* camera = engine.createObject("Camera");
    camera->setTag("MainCamera");
    // Five units in front of the figure and facing it, so neither distance nor direction can cull
    // it; what remains is that frames are not presented.
    camera->transform().setPosition({0, 2, -5});
    struct Case {
        const char* what;
        float cullingDistance;
        bool posed;
    };
    const Case cases[] = {
        {"a figure with a culling distance, right in front of the camera", 40.0f, false},
        {"an animator without a culling distance (a door, say)", 0.0f, true},
    };
    // One controller for both figures: the first figure still plays it while the second one runs.
    const AnimatorController* controller = switchController();
    // Frames still run and states advance, but nothing is shown. Figures that opted into culling
    // through a distance skip posing, while a distance of 0 keeps an animator posed, since other
    // code may depend on where such an object stands.
    engine.setPresented(false);
    for (const Case& c : cases) {
        GameObject* body = engine.createObject("Body");
        GameObject* arm = engine.createObject("Arm", body);
        auto* animator = body->addComponent<Animator>();
        animator->cullingDistance = c.cullingDistance;
        animator->setController(controller);
        animator->setBool("up", true);
        run(60);
        EXPECT_EQ(animator->currentState(), "Up") << c.what << ": states go on";
        EXPECT_EQ(animator->culled(), !c.posed) << c.what;
        EXPECT_FLOAT_EQ(arm->transform().localPosition().y, c.posed ? 2.0f : 0.0f) << c.what;
        if (!c.posed) {
            // Shown again, the figure takes the pose of the moment on the next frame.
            engine.setPresented(true);
            engine.runFrame(kFrame);
            EXPECT_FALSE(animator->culled()) << c.what;
            EXPECT_FLOAT_EQ(arm->transform().localPosition().y, 2.0f) << c.what;
            // Switched off again so that the second case also runs without presented frames.
            engine.setPresented(false);
        }
    }
    engine.setPresented(true);
}

TEST_F(AnimationTest, ParametersKeepTheirValuesAcrossControllersAndUnsetOnesReadEachDefault) {
    // Two controllers declaring "speed" with other defaults; "lift" (undeclared by the second) is only
    // read by the second's condition, "wave" is a trigger the second uses.
    std::string error;
    // Both controllers are parsed but not added to the library. The test owns them, and the
    // animator is given plain pointers to them.
    auto fast = AnimationLibrary::parseController(R"({
      "defaultState": "Rest",
      "parameters": [{"name": "speed", "type": "float", "default": 5}],
      "states": [{"name": "Rest", "duration": 1, "tracks": []}, {"name": "Go", "duration": 1, "tracks": []}],
      "transitions": [{"from": "Rest", "to": "Go", "conditions": [{"float": "speed", "greater": 3}]}]})",
                                                  "fast", &error);
    ASSERT_TRUE(fast) << error;
    auto slow = AnimationLibrary::parseController(R"({
      "defaultState": "Rest",
      "parameters": [{"name": "speed", "type": "float", "default": 1}, {"name": "wave", "type": "trigger"}],
      "states": [{"name": "Rest", "duration": 1, "tracks": []}, {"name": "Go", "duration": 1, "tracks": []},
                 {"name": "Up", "duration": 1, "tracks": []}],
      "transitions": [
        {"from": "Rest", "to": "Go", "conditions": [{"float": "speed", "greater": 3}]},
        {"from": "any", "to": "Up", "conditions": [{"trigger": "wave"}, {"bool": "lift"}]}]})",
                                                  "slow", &error);
    ASSERT_TRUE(slow) << error;
    GameObject* o = engine.createObject("Thing");
    auto* animator = o->addComponent<Animator>();
    animator->setController(fast.get());
    EXPECT_FLOAT_EQ(animator->getFloat("speed"), 5.0f);
    // Nobody has set "speed", so the condition compares the declared default: 5 is greater than 3,
    // and the first frame already moves to "Go".
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Go") << "the declared default holds the condition";

    // A new controller starts in its own default state. Unset parameters are looked up afresh, so
    // "speed" now reads 1 and the same condition no longer holds.
    animator->setController(slow.get());
    EXPECT_FLOAT_EQ(animator->getFloat("speed"), 1.0f) << "never set: the new controller's default";
    run(3);
    EXPECT_EQ(animator->currentState(), "Rest");
    // The transition needs both the trigger and "lift". With one condition failing it is not
    // taken, and the trigger must not be used up by the attempt.
    animator->setTrigger("wave");
    run(3);
    EXPECT_EQ(animator->currentState(), "Rest") << "the undeclared bool reads false";
    EXPECT_TRUE(animator->isTriggerSet("wave")) << "a trigger stays set until a transition uses it";
    {
        LogCapture log;
        // The undeclared name is reported, yet the value is stored: together with the trigger
        // still waiting, it lets the transition fire on the next frame.
        animator->setBool("lift", true);
        EXPECT_TRUE(log.contains("lift")) << "an undeclared name is reported";
    }
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Up");
    EXPECT_FALSE(animator->isTriggerSet("wave"));

    // 4 differs from both defaults, 1 and 5, so reading it after the switch proves that the set
    // value was carried over.
    animator->setFloat("speed", 4.0f);
    animator->setController(fast.get());
    EXPECT_FLOAT_EQ(animator->getFloat("speed"), 4.0f) << "a set value is kept";
    EXPECT_TRUE(animator->getBool("lift"));
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Go");
    // Detaches the animator before the locally owned controllers are destroyed at the end of the
    // test.
    animator->setController(nullptr);
}

TEST_F(AnimationTest, TriggerFiresOnceIsConsumedAndCanBeReset) {
    GameObject* body = engine.createObject("Body");
    GameObject* arm = engine.createObject("Arm", body);
    auto* animator = body->addComponent<Animator>();
    animator->setController(switchController());
    animator->setBool("up", true);
    runSeconds(1.0);
    animator->setTrigger("wave");
    // A trigger can be read like a bool: true from being set until a transition uses it.
    EXPECT_TRUE(animator->getBool("wave"));
    engine.runFrame(kFrame);
    EXPECT_EQ(animator->currentState(), "Wave") << "any-state transition";
    EXPECT_FALSE(animator->getBool("wave")) << "the transition used the trigger";
    // "Wave" exits to "Down", and from there "up" would lead on to "Up" at once. Clearing it lets
    // the later check find the figure resting in "Down".
    animator->setBool("up", false);
    // About 0.3 s into the 0.5 s turn of 90 degrees the arm stands near 54 degrees, well past the
    // limit checked. Had the trigger stayed set, the any-state transition could have kept
    // restarting the wave.
    runSeconds(0.3);
    EXPECT_EQ(animator->currentState(), "Wave") << "a used trigger does not restart the state";
    EXPECT_GT(signedDegrees(arm->transform().localEulerAngles().z), 10.0f);
    // Roughly 0.6 s have now passed. The exit time of 1.0 is a fraction of the state's duration,
    // so the state is left after 0.5 s, not after a full second.
    runSeconds(0.3);
    EXPECT_EQ(animator->currentState(), "Down") << "left by exit time";
    // "Down" has no rotation track, so this holds only if a property that the new state does not
    // animate returns to its rest value.
    EXPECT_NEAR(signedDegrees(arm->transform().localEulerAngles().z), 0.0f, 1e-3f) << "rotation back to rest";

    animator->setTrigger("wave");
    // Set and reset happen with no frame in between, so no transition gets the chance to see the
    // trigger.
    animator->resetTrigger("wave");
    run(10);
    EXPECT_EQ(animator->currentState(), "Down") << "a reset trigger fires nothing";
}

// Runs the open and close controllers of both doors, one sliding along its own negative X and the
// other along positive X. The door is moved away from the origin and turned, so tracks applied as
// absolute positions or along the parent's axes would fail.
TEST_F(AnimationTest, DoorControllersSlideTheDoorAlongItsOwnAxisAndBack) {
    struct Case {
        const char* open;
        const char* close;
        float direction; // along the door's own X
    };
    for (const Case& c : {Case{"door_open_first", "door_close_first", -1.0f},
                          Case{"door_open_second", "door_close_second", 1.0f}}) {
        SCOPED_TRACE(c.open);
        GameObject* bus = engine.createObject("Bus");
        GameObject* door = engine.createObject("Door", bus);
        door->transform().setLocalPosition({1.2f, 0.5f, 3.0f});
        door->transform().setLocalEulerAngles({0, 90, 0});
        const glm::vec3 closed = door->transform().localPosition();
        // The door's own X axis expressed in the parent's space, where localPosition is measured.
        // After the turn of 90 degrees about Y it lies along the parent's Z.
        const glm::vec3 axis = door->transform().localRotation() * glm::vec3(1, 0, 0);
        auto* animator = door->addComponent<Animator>();
        // Disabled before it gets a controller, so the 0.5 s below must leave the door exactly
        // where it was.
        animator->setEnabled(false);

        const AnimatorController* open = AnimationLibrary::controller(c.open);
        const AnimatorController* close = AnimationLibrary::controller(c.close);
        ASSERT_TRUE(open && close);
        animator->setController(open);
        runSeconds(0.5);
        EXPECT_TRUE(near3(door->transform().localPosition(), closed)) << "a disabled animator does nothing";
        animator->setEnabled(true);
        runSeconds(0.4);
        glm::vec3 moved = door->transform().localPosition() - closed;
        // Projects the movement onto the door's axis; the factor makes progress positive for both
        // doors. A fully open door has moved 1 unit, so a value between 0.1 and 0.9 means it is on
        // its way.
        EXPECT_GT(glm::dot(moved, axis) * c.direction, 0.1f);
        EXPECT_LT(glm::dot(moved, axis) * c.direction, 0.9f) << "still sliding";
        runSeconds(0.5);
        EXPECT_TRUE(near3(door->transform().localPosition(), closed + axis * c.direction));
        // A further second well past the end of the slide shows that the last pose is held and
        // that the clip does not start over.
        runSeconds(1.0);
        EXPECT_TRUE(near3(door->transform().localPosition(), closed + axis * c.direction)) << "stays open";

        // The animator stays enabled; a new controller restarts from its default state.
        animator->setController(close);
        runSeconds(1.0);
        EXPECT_TRUE(near3(door->transform().localPosition(), closed));
        animator->setController(open);
        runSeconds(1.0);
        EXPECT_TRUE(near3(door->transform().localPosition(), closed + axis * c.direction)) << "opens again";
    }
}

// Takes a passenger through idle, walking, sitting and standing up again with the "passenger"
// controller. Each change sets the "MoveState" trigger along with the bools that select the
// target.
TEST_F(AnimationTest, PassengerWalksSitsAndGetsUp) {
    GameObject* passenger = engine.createObject("Passenger");
    // Tracks find limbs by name, so these names must match the paths in the controller. All limbs
    // start at a height of 0.9, the rest height that the sitting and standing checks refer to.
    for (const char* limb : {"Body", "LegL", "LegR", "ArmL", "ArmR"}) {
        engine.createObject(limb, passenger)->transform().setLocalPosition({0, 0.9f, 0});
    }
    GameObject* leg = passenger->findChild("LegL");
    GameObject* body = passenger->findChild("Body");
    auto* animator = passenger->addComponent<Animator>();
    animator->setControllerName("passenger");
    ASSERT_TRUE(animator->controller());
    EXPECT_EQ(animator->currentState(), "Idle");
    EXPECT_TRUE(animator->getBool("isIdle")) << "declared default";

    // The three calls are made between frames and evaluated together on the next one. Later blocks
    // set the trigger and the bools in another order, which must make no difference.
    animator->setBool("isIdle", false);
    animator->setTrigger("MoveState");
    animator->setBool("isWalking", true);
    runSeconds(0.5);
    EXPECT_EQ(animator->currentState(), "Walk");
    // Keeps the largest swing over 60 frames, because a single sample could catch the leg as it
    // passes through the middle.
    float swing = 0;
    for (int i = 0; i < 60; ++i) {
        engine.runFrame(kFrame);
        swing = std::max(swing, std::abs(signedDegrees(leg->transform().localEulerAngles().x)));
    }
    EXPECT_GT(swing, 15.0f) << "legs swing while walking";

    animator->setTrigger("MoveState");
    animator->setBool("isSitting", true);
    animator->setBool("isWalking", false);
    runSeconds(1.0);
    EXPECT_EQ(animator->currentState(), "Sit");
    EXPECT_LT(body->transform().localPosition().y, 0.6f) << "body lowered onto the seat";
    // The sign matters, as it tells which way the leg bends; signedDegrees makes 280 and -80 read
    // the same.
    EXPECT_NEAR(signedDegrees(leg->transform().localEulerAngles().x), -80.0f, 1.0f) << "legs bent";

    animator->setBool("isWalking", true);
    animator->setTrigger("MoveState");
    animator->setBool("isSitting", false);
    run(2);
    EXPECT_EQ(animator->currentState(), "Walk");
    animator->setTrigger("MoveState");
    animator->setBool("isIdle", true);
    animator->setBool("isWalking", false);
    runSeconds(1.0);
    EXPECT_EQ(animator->currentState(), "Idle");
    EXPECT_NEAR(body->transform().localPosition().y, 0.9f, 1e-3f) << "back at rest height";

    // Capturing starts here, so messages from the earlier steps do not count towards the single
    // line expected for the misspelt name.
    LogCapture log;
    animator->setBool("isWalkng", true);
    animator->setBool("isWalkng", false);
    EXPECT_EQ(log.lines.size(), 1u) << "an undeclared parameter is reported once";
    EXPECT_TRUE(log.contains("isWalkng"));
}

TEST_F(AnimationTest, AHeldPoseIsPutBackEveryFrameExactlyAsFirstComputed) {
    // A clip past its end samples the same values every frame; they are converted once and still
    // applied each frame, so whatever else moved a limb is put back to exactly the same pose.
    auto sitting = [this](const char* name) {
        GameObject* passenger = engine.createObject(name);
        for (const char* limb : {"Body", "LegL", "LegR", "ArmL", "ArmR"}) {
            engine.createObject(limb, passenger)->transform().setLocalPosition({0, 0.9f, 0});
        }
        auto* animator = passenger->addComponent<Animator>();
        animator->setControllerName("passenger");
        animator->play("Sit");
        return passenger;
    };
    GameObject* first = sitting("First");
    runSeconds(1.0);
    GameObject* leg = first->findChild("LegL");
    // After one second the sitting pose has settled; these values are the reference for the exact
    // comparisons below.
    const glm::quat held = leg->transform().localRotation();
    const glm::vec3 heldAt = leg->transform().localPosition();
    // Stands in for other code that moves a limb. If the animator skipped writing because its
    // sampled values had not changed, the leg would stay here.
    leg->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    leg->transform().setLocalPosition({5, 5, 5});
    engine.runFrame(kFrame);
    // Deliberately an exact comparison without a tolerance: reusing the converted values must not
    // introduce even a rounding difference.
    EXPECT_EQ(leg->transform().localRotation(), held);
    EXPECT_EQ(leg->transform().localPosition(), heldAt);
    GameObject* second = sitting("Second"); // converts the same values afresh
    runSeconds(1.0);
    // Agreement between the two figures shows that a fresh conversion yields the same bits as the
    // one the first figure has been reusing.
    EXPECT_EQ(second->findChild("LegL")->transform().localRotation(), held);
    EXPECT_EQ(leg->transform().localRotation(), held);
}

TEST_F(AnimationTest, MissingOrBrokenAssetsAreLoggedErrorsNotCrashes) {
    LogCapture log;
    GameObject* o = engine.createObject("Thing");
    auto* animator = o->addComponent<Animator>();
    animator->setControllerName("no_such_controller");
    EXPECT_TRUE(log.contains("no_such_controller"));
    EXPECT_EQ(animator->controller(), nullptr);
    // With no controller set, parameters, play and frames must all be harmless; play reports the
    // failure through its return value.
    animator->setBool("x", true);
    EXPECT_FALSE(animator->play("Open"));
    run(10);

    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time from sharing the folder.
    fs::path dir = fs::temp_directory_path() / ("motion_assets_" + std::to_string(::getpid()));
    fs::create_directories(dir / "animations");
    std::ofstream(dir / "animations" / "broken.json") << "{\"states\": [";
    // Valid JSON with a bad reference: the transition names a state "B" that is not declared, so
    // this fails in the controller checks rather than in the JSON parser.
    std::ofstream(dir / "animations" / "bad_transition.json")
        << R"({"states": [{"name": "A", "tracks": []}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})";
    Assets::setDirectories(dir.string(), dir.string());
    // Drops the earlier messages so that the following checks match only what these loads report.
    log.lines.clear();
    EXPECT_EQ(AnimationLibrary::controller("broken"), nullptr);
    EXPECT_TRUE(log.contains("not valid JSON"));
    EXPECT_EQ(AnimationLibrary::controller("bad_transition"), nullptr);
    EXPECT_TRUE(log.contains("no state named 'B'"));
    EXPECT_EQ(AnimationLibrary::controller("../scenes/build"), nullptr);
    fs::remove_all(dir);

    std::string error;
    // Parsing from a string returns null and describes the problem in the error argument; the
    // checks look for the offending name or the expected form in that text.
    EXPECT_FALSE(
        AnimationLibrary::parseController(R"({"states": [{"name": "A", "tracks": [{"property": "spin",
                 "keys": [[0, [0, 0, 0]]]}]}]})",
                                          "x", &error));
    EXPECT_NE(error.find("unknown property 'spin'"), std::string::npos) << error;
    // A scale key with two numbers instead of three must be refused, not padded.
    EXPECT_FALSE(AnimationLibrary::parseClip(R"({"tracks": [{"property": "scale", "keys": [[0, [1, 1]]]}]})",
                                             "y", &error));
    EXPECT_NE(error.find("[x, y, z]"), std::string::npos) << error;

    // A track naming a child that is not there is a warning; the rest still plays.
    auto c = AnimationLibrary::parseController(
        R"({"states": [{"name": "A", "duration": 1, "tracks": [
              {"path": "Missing", "property": "position", "keys": [[0, [0, 0, 0]]]},
              {"path": ".", "property": "scale", "keys": [[0, [1, 1, 1]], [1, [3, 3, 3]]]}]}]})",
        "partial", &error);
    ASSERT_TRUE(c) << error;
    animator->setController(c.get());
    // Just past the clip's duration of 1 s. It does not loop, so the scale rests on its last key,
    // (3, 3, 3); a looping clip would be near its start again.
    runSeconds(1.1);
    EXPECT_TRUE(log.contains("'Missing'"));
    EXPECT_TRUE(near3(o->transform().localScale(), {3, 3, 3}));
    // The animator lives in the engine and would outlast the local controller, so the pointer is
    // taken away first.
    animator->setController(nullptr);
}

TEST_F(AnimationTest, SimpleAnimationPlaysQueuesAndStops) {
    std::string error;
    auto rise = AnimationLibrary::parseClip(
        R"({"duration": 0.5, "tracks": [{"property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 1, 0]]]}]})",
        "rise", &error);
    auto spin = AnimationLibrary::parseClip(
        R"({"duration": 1, "loop": true, "tracks": [{"property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}]})",
        "spin", &error);
    ASSERT_TRUE(rise && spin) << error;
    GameObject* o = engine.createObject("Lift");
    auto* anim = o->addComponent<SimpleAnimation>();
    // The component receives plain pointers; the clips stay owned by this test and have to live
    // for as long as they may be played.
    anim->addClip("rise", rise.get());
    anim->addClip("spin", spin.get());
    EXPECT_TRUE(anim->play("rise"));
    // Queued behind "rise", which lasts 0.5 s: after 0.3 s the first clip still plays, and after
    // 0.6 s the second has taken over.
    anim->playQueued("spin");
    runSeconds(0.3);
    EXPECT_EQ(anim->currentClip(), "rise");
    runSeconds(0.3);
    EXPECT_EQ(anim->currentClip(), "spin");
    // "spin" has no position track, so the height reached by "rise" must survive the change of
    // clip.
    EXPECT_FLOAT_EQ(o->transform().localPosition().y, 1.0f) << "the first clip ended on its last key";
    // Three times the length of the spin, so a clip that ended after one round would have stopped
    // by now.
    runSeconds(3.0);
    EXPECT_TRUE(anim->isPlaying()) << "a looping clip plays on";
    // Stopping freezes the object in its present rotation; it neither returns to rest nor jumps to
    // the last key.
    anim->stop();
    glm::quat held = o->transform().localRotation();
    runSeconds(0.5);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(o->transform().localRotation(), held);

    LogCapture log;
    // An unknown clip name is refused through the return value and named in the log.
    EXPECT_FALSE(anim->play("dance"));
    EXPECT_TRUE(log.contains("dance"));
    EXPECT_FALSE(anim->hasClip("dance"));
}

} // namespace
