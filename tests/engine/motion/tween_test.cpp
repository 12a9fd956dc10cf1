/*
 * Starts tweens from JSON parameters on a panel below a shifted parent and checks the positions
 * they produce and the completion calls they make. Tween::moveTo and moveFrom either accept the
 * parameters and return true, or log the reason and leave the panel alone. After that the engine's
 * frames drive the motion, and the operation named by "oncomplete" is called on the panel's
 * components at the end. The tests also cover one tween replacing another, frozen time and the
 * ease curves.
 */
#include "engine/motion/tween.h"
#include "motion_test_support.h"

using namespace eng;
using namespace motion_test;

namespace {

class TweenTest : public MotionFixture {
protected:
    // The parent's offset keeps world and local coordinates apart: local (10, 20, 30) is world
    // (110, 70, 30). A mix-up of the two would show up in the results.
    void SetUp() override {
        parent = engine.createObject("Canvas");
        parent->transform().setPosition({100, 50, 0});
        panel = engine.createObject("Panel", parent);
        panel->transform().setLocalPosition({10, 20, 30});
        counter = panel->addComponent<CompletionCounter>();
    }
    GameObject* parent = nullptr;
    GameObject* panel = nullptr;
    CompletionCounter* counter = nullptr;
};

TEST_F(TweenTest, EndsExactlyAtTheTargetAndCallsOnCompleteOnce) {
    // The start and end are world positions even where the parameters are local: "islocal" with x
    // 1280 starts at 100 + 1280 = 1380.
    struct Case {
        const char* name;
        bool from;
        Json params;
        glm::vec3 start; // where the panel is right after the call (world)
        glm::vec3 end;   // where it ends (world)
    };
    const glm::vec3 here(110, 70, 30);
    const Case cases[] = {
        {"moveTo x world",
         false,
         {{"x", -7.25}, {"time", 1.0}, {"oncomplete", "Done"}},
         here,
         {-7.25f, 70, 30}},
        {"moveTo x y linear",
         false,
         {{"x", 3.5}, {"y", 900.0}, {"time", 0.5}, {"easetype", "linear"}, {"oncomplete", "Done"}},
         here,
         {3.5f, 900, 30}},
        {"moveTo local z",
         false,
         {{"z", -4.0}, {"time", 0.75}, {"islocal", true}, {"oncomplete", "Done"}},
         here,
         {110, 70, -4}},
        {"moveFrom y world", true, {{"y", 0.0}, {"time", 2.0}, {"oncomplete", "Done"}}, {110, 0, 30}, here},
        {"moveFrom x local",
         true,
         {{"x", 1280.0}, {"time", 1.25}, {"islocal", true}, {"oncomplete", "Done"}},
         {1380, 70, 30},
         here},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one panel, so the position and the counter are put back before each of
        // them.
        panel->transform().setLocalPosition({10, 20, 30});
        counter->calls = 0;
        ASSERT_TRUE(c.from ? Tween::moveFrom(*panel, c.params) : Tween::moveTo(*panel, c.params));
        // No frame has run yet: moveFrom has already put the panel at the given value, while
        // moveTo leaves it where it was.
        EXPECT_TRUE(near3(panel->transform().position(), c.start));
        runSeconds(c.params["time"].get<double>() * 0.5);
        EXPECT_EQ(counter->calls, 0);
        EXPECT_FALSE(near3(panel->transform().position(), c.end, 1e-3f)) << "still on its way";
        // The extra 0.05 s is about three frames, enough to pass the end despite rounding to whole
        // frames.
        runSeconds(c.params["time"].get<double>() * 0.5 + 0.05);
        // An exact comparison, so the last step must set the target itself and not a value eased
        // close to it.
        EXPECT_EQ(panel->transform().position(), c.end);
        EXPECT_EQ(counter->calls, 1);
        runSeconds(1.0);
        EXPECT_EQ(counter->calls, 1) << "on-complete runs once";
        // A finished tween is dropped, which also lets the next case start with none on the panel.
        EXPECT_EQ(Tween::count(*panel), 0u);
    }
}

TEST_F(TweenTest, LinearIsEvenAndTheDefaultEasesOut) {
    GameObject* root = engine.createObject("Root");
    GameObject* other = engine.createObject("Other");
    // Both tweens have the same target and time and differ just in the ease. After a quarter of
    // the time the linear one is at 25, the default one already past 75.
    ASSERT_TRUE(Tween::moveTo(*root, Json{{"x", 100.0}, {"time", 1.0}, {"easetype", "linear"}}));
    ASSERT_TRUE(Tween::moveTo(*other, Json{{"x", 100.0}, {"time", 1.0}}));
    runSeconds(0.25);
    EXPECT_NEAR(root->transform().position().x, 25.0f, 1e-3f);
    EXPECT_GT(other->transform().position().x, 75.0f) << "quick start, slow end";
    runSeconds(0.5);
    EXPECT_NEAR(root->transform().position().x, 75.0f, 1e-3f);
    EXPECT_LT(other->transform().position().x, 100.0f);
}

TEST_F(TweenTest, ANewTweenTakesOverOnlyTheCoordinatesItNames) {
    ASSERT_TRUE(Tween::moveTo(*panel, Json{{"x", 0.0}, {"y", 0.0}, {"time", 1.0}, {"oncomplete", "Done"}}));
    runSeconds(0.25);
    // Takes x away from the running tween, which goes on with y alone and still calls "Done" when
    // y arrives.
    ASSERT_TRUE(Tween::moveTo(*panel, Json{{"x", 500.0}, {"time", 1.0}}));
    runSeconds(2.0);
    EXPECT_EQ(panel->transform().position(), glm::vec3(500, 0, 30)) << "x from the new tween, y from the old";
    EXPECT_EQ(counter->calls, 1) << "the old tween still owned y and completed";

    counter->calls = 0;
    ASSERT_TRUE(Tween::moveTo(*panel, Json{{"x", 1.0}, {"time", 1.0}, {"oncomplete", "Done"}}));
    runSeconds(0.5);
    // Here the first tween owned nothing but x, so nothing of it remains and its completion call
    // is dropped.
    ASSERT_TRUE(Tween::moveTo(*panel, Json{{"x", 2.0}, {"time", 0.5}}));
    runSeconds(2.0);
    EXPECT_EQ(panel->transform().position().x, 2.0f);
    EXPECT_EQ(counter->calls, 0) << "a fully replaced tween never completes";
}

TEST_F(TweenTest, OnCompleteMayDeactivateTheObjectAndGameTimeDrivesIt) {
    // "Hide" deactivates the panel from inside the tween's own completion call, so the tween has
    // to cope with its object being switched off at that moment.
    ASSERT_TRUE(Tween::moveTo(*panel, Json{{"y", -1000.0}, {"time", 1.25}, {"oncomplete", "Hide"}}));
    engine.time().setTimeScale(0.0);
    glm::vec3 held = panel->transform().position();
    // Longer than the tween's 1.25 s, so a tween running on real time would have finished here.
    runSeconds(3.0);
    EXPECT_EQ(panel->transform().position(), held) << "a time scale of 0 freezes tweens";
    engine.time().setTimeScale(1.0);
    runSeconds(1.5);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(panel->transform().position().y, -1000.0f);
    // Shown again: a fresh slide works on the same runner.
    panel->setActive(true);
    ASSERT_TRUE(Tween::moveFrom(*panel, Json{{"x", 0.0}, {"time", 2.0}}));
    runSeconds(2.1);
    // The x value returns to the 110 it had before the call, and y keeps the -1000 left by the
    // first tween.
    EXPECT_EQ(panel->transform().position(), glm::vec3(110, -1000, 30));
}

TEST_F(TweenTest, BadParametersAreLoggedAndMoveNothing) {
    LogCapture log;
    // One fault per entry: a text coordinate, a negative time, an unknown ease name, a completion
    // that is not a name, and an array in place of an object.
    const Json bad[] = {
        Json{{"x", "left"}, {"time", 1.0}},
        Json{{"x", 1.0}, {"time", -1.0}},
        Json{{"x", 1.0}, {"easetype", "wobbly"}},
        Json{{"x", 1.0}, {"oncomplete", 3}},
        Json::array({1, 2}),
    };
    for (const Json& params : bad) {
        SCOPED_TRACE(params.dump());
        EXPECT_FALSE(Tween::moveTo(*panel, params));
    }
    EXPECT_TRUE(log.contains("\"x\" must be a number"));
    EXPECT_TRUE(log.contains("wobbly"));
    EXPECT_FALSE(Tween::moveTo(*panel, Json{{"time", 1.0}})) << "no coordinate";
    // Running on after the refusals shows that none of them left a tween behind to move the panel
    // later.
    runSeconds(1.0);
    EXPECT_EQ(panel->transform().localPosition(), glm::vec3(10, 20, 30));
    EXPECT_EQ(Tween::count(*panel), 0u);

    // An on-complete name nobody answers is a warning, and the tween still runs.
    log.lines.clear();
    EXPECT_TRUE(Tween::moveTo(*panel, Json{{"x", 1.0}, {"time", 0.1}, {"oncomplete", "Nope"}}));
    // Checked before a frame has run, so the warning must come when the tween is started and not
    // when it completes.
    EXPECT_TRUE(log.contains("Nope"));
    runSeconds(0.5);
    EXPECT_EQ(panel->transform().position().x, 1.0f);
}

TEST_F(TweenTest, EaseCurvesStartAtZeroAndEndAtOne) {
    // Walks the enum by number, so its values must run from 0 without gaps and EaseOutBack must
    // stay last; a curve added after it would not be tested.
    for (int i = 0; i <= static_cast<int>(EaseType::EaseOutBack); ++i) {
        auto type = static_cast<EaseType>(i);
        EXPECT_NEAR(ease(type, 0.0f), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(ease(type, 1.0f), 1.0f, 1e-6f) << i;
    }
    EXPECT_EQ(easeTypeFromName("EaseInOutSine"), EaseType::EaseInOutSine);
    // An unknown name gives an empty result and not a default curve, which lets the caller refuse
    // it.
    EXPECT_FALSE(easeTypeFromName("bouncy"));
}

} // namespace
