/*
 * Checks buttons from pointer input to the operations they run. A press and release at canvas
 * coordinates, or a direct ui.click(), reaches a Button, which runs its onClick actions on a
 * target object; a Probe component there records calls and arguments. The first fixture builds the
 * actions in code, while the second loads them from scene JSON and so also covers name lookup,
 * argument checks and load errors. ui.click() returns an empty string on success and an error text
 * otherwise.
 */
#include "engine/scene/scene_manager.h"
#include "ui_test_support.h"

using namespace eng;
using namespace ui_test;

namespace {

// Sets up a canvas with one centred button whose single action calls Configure on the probe with
// 7, true and the object "Other". Taps at (640, 360) hit the button's centre.
class UiButtons : public UiFixture {
protected:
    void SetUp() override {
        root = canvas("UI");
        target = engine.createObject("Target");
        probe = target->addComponent<Probe>();
        other = engine.createObject("Other");
        btnObject = centred("Btn", root, {0, 0}, {200, 100}); // x 540..740, y 310..410
        button = btnObject->addComponent<Button>();
        UiAction a;
        a.target = ObjectRef(target);
        a.targetPath = "Target";
        a.op = "Configure";
        // The last field of each argument tells whether it is an object reference: the first two
        // carry JSON values, the third carries Other.
        a.args = {ArgValue{Json(7), {}, false}, ArgValue{Json(true), {}, false},
                  ArgValue{Json(), ObjectRef(other), true}};
        button->onClick.push_back(a);
    }
    GameObject* root = nullptr;
    GameObject* target = nullptr;
    GameObject* other = nullptr;
    GameObject* btnObject = nullptr;
    Probe* probe = nullptr;
    Button* button = nullptr;
};

TEST_F(UiButtons, TapRunsTheActionWithIntBoolAndObjectArguments) {
    tap(640, 360);
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->lastInt, 7);
    EXPECT_TRUE(probe->lastBool);
    EXPECT_EQ(probe->lastObject.get(), other);
    int listened = 0;
    // Added after the first tap, so it hears only the click below: the probe has 2 calls by then
    // and the listener 1.
    button->addListener([&] { ++listened; });
    EXPECT_EQ(ui.click(*btnObject), "");
    EXPECT_EQ(probe->calls, 2);
    EXPECT_EQ(listened, 1);
}

TEST_F(UiButtons, BlockedButtonsDoNotFire) {
    struct Case {
        const char* name;
        bool interactable, active, parentActive, enabled;
        const char* error;
    };
    // The first row is the working case. Each other row switches off one condition and names the
    // text that click() must return for it.
    const Case cases[] = {
        {"interactable", true, true, true, true, ""},
        {"not interactable", false, true, true, true, "is not interactable"},
        {"inactive", true, false, true, true, "is inactive"},
        {"parent inactive", true, true, false, true, "is inactive"},
        {"component disabled", true, true, true, false, "is disabled"},
    };
    for (const Case& c : cases) {
        // Each row resets the count and sets all four flags itself, so no state carries over from
        // the row before.
        probe->calls = 0;
        button->interactable = c.interactable;
        btnObject->setActive(c.active);
        root->setActive(c.parentActive);
        button->setEnabled(c.enabled);
        tap(640, 360);
        // An empty error text marks the row that should fire. The tap then gives 1 call and the
        // click a second, hence expected * 2; blocked rows stay at 0 after both.
        const int expected = *c.error ? 0 : 1;
        EXPECT_EQ(probe->calls, expected) << c.name << " (tap)";
        const std::string error = ui.click(*btnObject);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(probe->calls, expected * 2) << c.name << " (click)";
        root->setActive(true);
        btnObject->setActive(true);
        button->setEnabled(true);
    }
    // An object without a button gives an error text too.
    EXPECT_NE(ui.click(*target).find("has no button"), std::string::npos);
}

TEST_F(UiButtons, FiresOnlyWhenReleasedOverTheSameButton) {
    GameObject* second = centred("Second", root, {0, 200}, {200, 100}); // y 510..610
    auto* secondButton = second->addComponent<Button>();
    int secondClicks = 0;
    secondButton->addListener([&] { ++secondClicks; });
    // The label covers x 590..690, y 340..380, so the presses at (640, 360) and the release at
    // (645, 362) fall inside it. Its colour is fully transparent.
    GameObject* label = centred("Label", btnObject, {0, 0}, {100, 40});
    label->getComponent<UiImage>()->color = {0, 0, 0, 0};

    ui.pointerDown(640, 360);
    // (640, 560) is the centre of the second button. Neither button may fire: one saw only the
    // press, the other only the release.
    ui.pointerUp(640, 560);
    frames(1);
    EXPECT_EQ(probe->calls, 0) << "released over another button";
    EXPECT_EQ(secondClicks, 0);

    ui.pointerDown(640, 360);
    // y 200 lies above the button's top edge at 310, so the pointer really leaves it before coming
    // back.
    ui.pointerMove(640, 200);
    ui.pointerMove(645, 362);
    ui.pointerUp(645, 362);
    frames(1);
    EXPECT_EQ(probe->calls, 1) << "moving off and back still clicks";

    tap(640, 360); // on the child graphic: goes to the button above it
    EXPECT_EQ(probe->calls, 2);
}

TEST_F(UiButtons, PressedAndDisabledTintsReachTheImage) {
    UiImage* image = btnObject->getComponent<UiImage>();
    ui.pointerDown(640, 360);
    // Handles the pointer input without running a whole frame, so that the tint can be read
    // between press and release.
    ui.processPointerEvents();
    EXPECT_EQ(image->tint(), button->pressedColor);
    ui.pointerUp(640, 360);
    ui.processPointerEvents();
    EXPECT_EQ(image->tint(), button->normalColor);
    // The setter must update the tint at once, as no pointer input is processed before the check.
    button->setInteractable(false);
    EXPECT_EQ(image->tint(), button->disabledColor);
    DrawList list;
    ui.buildDrawList(list, 1280, 720);
    // The button's image is the only thing drawn, as the canvas object adds no item of its own.
    // The size is asserted because the next line reads the first entry.
    ASSERT_EQ(list.ui.size(), 1u);
    EXPECT_FLOAT_EQ(std::get<UiRect>(list.ui[0]).color.a, button->disabledColor.a);
}

TEST_F(UiButtons, AButtonThatClosesItsOwnDialogFinishesItsActions) {
    UiAction hide;
    hide.target = ObjectRef(target);
    hide.targetPath = "Target";
    hide.op = "Hide";
    // The argument is the canvas that contains the button, so the button becomes inactive while
    // its own action list is still running.
    hide.args = {ArgValue{Json(), ObjectRef(root), true}};
    // Hide goes before Configure. The probe counts both, so one tap gives 2 calls, and stopping
    // after Hide would leave it at 1.
    button->onClick.insert(button->onClick.begin(), hide);
    tap(640, 360);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(probe->calls, 2) << "the action after the one that hid the button still runs";
    tap(640, 360);
    EXPECT_EQ(probe->calls, 2) << "a hidden dialog's button is not hit";
}

TEST_F(UiButtons, ActionErrorsAreReportedNotThrown) {
    button->onClick[0].target = ObjectRef(); // the target was destroyed
    const std::string error = ui.click(*btnObject);
    EXPECT_NE(error.find("gone"), std::string::npos) << error;
    // The target is put back first, so that the missing argument is what fails next: two are left
    // where Configure takes three.
    button->onClick[0].target = ObjectRef(target);
    button->onClick[0].args.pop_back();
    EXPECT_NE(ui.click(*btnObject).find("expected 3 argument(s)"), std::string::npos);
}

class UiButtonFiles : public UiFixture {
protected:
    // The text is pasted in as the raw value of "onClick", so it must be valid JSON by itself. It
    // need not be an array: one of the load error cases passes a single object.
    Json scene(const std::string& actions) {
        return Json::parse(R"({"format": 1, "objects": [
            {"name": "Target", "components": [{"type": "Probe"}]},
            {"name": "UI", "components": [{"type": "Canvas"}], "children": [
                {"name": "Btn", "components": [{"type": "RectLayout", "size": [200, 100]}, {"type": "Image"},
                    {"type": "Button", "onClick": )" +
                           actions + R"(}]}]}]})");
    }
    // engine comes from the base fixture, which is constructed before this member and destroyed
    // after it.
    SceneManager scenes{engine};
};

TEST_F(UiButtonFiles, ActionsLoadFromSceneFiles) {
    LoadError err;
    // The first action names its component, "Probe.Configure", while the second gives only
    // "SetLabel" and leaves the component to be found on the target. The reference "UI/Btn" points
    // at the button that owns the action, an object of the very scene being loaded.
    auto roots = scenes.loader().loadScene(
        scene(R"([{"target": "Target", "op": "Probe.Configure", "args": [3, false, {"ref": "UI/Btn"}]},
                  {"target": "Target", "op": "SetLabel", "args": ["hello"]}])"),
        "ui.json", &err);
    ASSERT_TRUE(roots) << err.text();
    GameObject* btn = engine.findByPath("UI/Btn");
    Probe* probe = engine.findByPath("Target")->getComponent<Probe>();
    tap(640, 360);
    EXPECT_EQ(probe->calls, 2);
    EXPECT_EQ(probe->lastInt, 3);
    EXPECT_FALSE(probe->lastBool);
    EXPECT_EQ(probe->lastObject.get(), btn);
    EXPECT_EQ(probe->lastText, "hello");
    // Reads the field back through the registry. The resolved object must turn into its path
    // again, and the operation must keep its "Probe." prefix.
    const Json written =
        engine.registry().find("Button")->findField("onClick")->get(*btn->getComponent<Button>());
    EXPECT_EQ(written[0]["args"][2]["ref"], "UI/Btn");
    EXPECT_EQ(written[0]["op"], "Probe.Configure");
}

TEST_F(UiButtonFiles, ButtonsShowAndHideObjects) {
    LoadError err;
    auto roots = scenes.loader().loadScene(
        scene(R"([{"target": "Target", "op": "GameObject.SetActive", "args": [false]}])"), "ui.json", &err);
    ASSERT_TRUE(roots) << err.text();
    GameObject* target = engine.findByPath("Target");
    tap(640, 360);
    EXPECT_FALSE(target->activeSelf());
    Button* button = engine.findByPath("UI/Btn")->getComponent<Button>();
    // Changes the argument in place, so the same action now calls SetActive(true) on a target that
    // is inactive.
    button->onClick[0].args[0].value = true;
    EXPECT_EQ(ui.click(button->gameObject()), "");
    EXPECT_TRUE(target->activeSelf()) << "an inactive object can be shown again";
}

TEST_F(UiButtonFiles, BadActionsAreLoadErrorsThatSayWhatIsWrong) {
    struct Case {
        const char* actions;
        const char* message;
    };
    // Each row breaks one thing and gives a part of the expected message. Argument numbers count
    // from 1, so the 2 in [1, 2, ...] is argument 2. Types are not converted: 1 and 2 are refused
    // as booleans, and the plain string "UI" is refused as a reference although an object has that
    // path. "targte" is misspelt on purpose, and the row without a target looks for a static
    // operation.
    const Case cases[] = {
        {R"([{"target": "Nope", "op": "Count"}])", "no object at path 'Nope'"},
        {R"([{"target": "Target", "op": "Fly"}])", "has no component with an operation 'Fly'"},
        {R"([{"target": "Target", "op": "Ghost.Count"}])", "has no component 'Ghost'"},
        {R"([{"target": "Target", "op": "Probe.Fly"}])", "component 'Probe' has no operation 'Fly'"},
        {R"([{"target": "Target", "op": "Configure", "args": [1]}])", "takes 3 argument(s), got 1"},
        {R"([{"target": "Target", "op": "Configure", "args": ["x", true, {"ref": "UI"}]}])",
         "argument 1 of 'Configure' should be a whole number"},
        {R"([{"target": "Target", "op": "Configure", "args": [1, 2, {"ref": "UI"}]}])",
         "argument 2 of 'Configure' should be true or false"},
        {R"([{"target": "Target", "op": "Configure", "args": [1, true, "UI"]}])",
         "should be an object reference"},
        {R"([{"target": "Target", "op": "Configure", "args": [1, true, {"ref": "UI/Nope"}]}])",
         "argument 3: no object at path 'UI/Nope'"},
        {R"([{"target": "Target"}])", "needs \"op\""},
        {R"([{"targte": "Target", "op": "Count"}])", "unknown key 'targte'"},
        {R"([{"op": "Nobody.Count"}])", "no static operation 'Nobody.Count'"},
        {R"([{"target": "Target", "op": "GameObject.Destroy"}])", "an object has no operation 'Destroy'"},
        {R"([{"target": "Target", "op": "GameObject.SetActive", "args": [1]}])",
         "argument 1 of 'GameObject.SetActive' should be true or false"},
        {R"({"target": "Target"})", "expected an array"},
    };
    for (const Case& c : cases) {
        LoadError err;
        // The scene describes three objects (Target, UI and Btn), so the count would rise if a
        // failed load kept those it had already made.
        const size_t before = engine.objectCount();
        EXPECT_FALSE(scenes.loader().loadScene(scene(c.actions), "ui.json", &err)) << c.actions;
        EXPECT_NE(err.text().find(c.message), std::string::npos) << c.actions << " -> " << err.text();
        // Besides the cause, the message must name the component and field where the fault lies.
        EXPECT_NE(err.text().find("Button.onClick"), std::string::npos) << err.text();
        EXPECT_EQ(engine.objectCount(), before) << "a failed load leaves nothing behind";
    }
}

} // namespace
