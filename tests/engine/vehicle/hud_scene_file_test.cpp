/*
 * Feeds scene JSON through the scene loader and checks the UI that comes out of it. One test takes
 * a whole touch-driving HUD along the full path: the document becomes objects and components, a
 * frame lets them start, pointer presses go in through ui, and steer and throttle are read back
 * from the controls. The other loads small broken documents and expects a refusal whose error text
 * points at the problem.
 */
#include "engine/scene/scene_manager.h"
#include "engine/vehicle/driving_controls.h"
#include "vehicle_test_support.h"

using namespace eng;
using namespace ui_test;

namespace {

class UiSceneFiles : public vehicle_test::ControlsFixture {
protected:
    // Uses the engine of the base fixture, which C++ constructs before this member and destroys
    // after it.
    SceneManager scenes{engine};
};

TEST_F(UiSceneFiles, AHudWithDrivingControlsLoadsAndWorks) {
    // The control paths name children that appear later in the same document, so they can only be
    // resolved once those objects exist. Wheel and Left overlap in the same corner, so the scheme
    // has to leave just one of them active.
    const Json doc = Json::parse(R"({"format": 1, "objects": [
      {"name": "HUD", "components": [{"type": "Canvas", "sortOrder": 3},
          {"type": "MobileDrivingControls", "scheme": 0, "steeringWheel": "HUD/Wheel",
           "steerLeftButton": "HUD/Left", "steerRightButton": "HUD/Right", "acceleratorPedal": "HUD/Gas",
           "brakePedal": "HUD/Brake", "handBrakeButton": "HUD/HandBrake"}],
       "children": [
        {"name": "Wheel", "components": [{"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1],
             "pivot": [0, 1], "position": [40, -40], "size": [220, 220]},
             {"type": "Image", "sprite": "icon:steering_wheel"}, {"type": "SteeringWheelControl"}]},
        {"name": "Left", "components": [{"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1],
             "pivot": [0, 1], "position": [40, -40], "size": [100, 100]},
             {"type": "Image", "sprite": "icon:arrow_left"}, {"type": "HoldButtonControl"}]},
        {"name": "Right", "components": [{"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1],
             "pivot": [0, 1], "position": [160, -40], "size": [100, 100]},
             {"type": "Image", "sprite": "icon:arrow_right"}, {"type": "HoldButtonControl"}]},
        {"name": "Gas", "components": [{"type": "RectLayout", "anchorMin": [1, 1], "anchorMax": [1, 1],
             "pivot": [1, 1], "position": [-40, -40], "size": [100, 160]},
             {"type": "Image", "sprite": "icon:accelerator"}, {"type": "PedalControl", "pedal": 0}]},
        {"name": "Brake", "components": [{"type": "RectLayout", "anchorMin": [1, 1], "anchorMax": [1, 1],
             "pivot": [1, 1], "position": [-160, -40], "size": [100, 160]},
             {"type": "Image", "sprite": "icon:brake"}, {"type": "PedalControl", "pedal": 1}]},
        {"name": "HandBrake", "components": [{"type": "RectLayout", "anchorMin": [1, 1], "anchorMax": [1, 1],
             "pivot": [1, 1], "position": [-40, -220], "size": [100, 100]},
             {"type": "Image", "sprite": "icon:hand_brake"}, {"type": "HoldButtonControl"}]},
        {"name": "Coins", "components": [{"type": "RectLayout", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
             "pivot": [0.5, 0], "position": [0, 10], "size": [300, 50]},
             {"type": "Text", "text": "2500", "fontSize": 32, "color": "#FFD700", "horizontalAlign": 2,
              "effects": {"outline": true, "outlineWidth": 2}}]}]}]})");
    LoadError err;
    ASSERT_TRUE(scenes.loader().loadScene(doc, "hud.json", &err)) << err.text();
    // The controls get a frame to start and apply their scheme before activeSelf() is read.
    frames(1);
    auto* controls = engine.findByPath("HUD")->getComponent<MobileDrivingControls>();
    EXPECT_FALSE(engine.findByPath("HUD/Wheel")->activeSelf()) << "scheme 0 is the touch buttons";
    EXPECT_TRUE(engine.findByPath("HUD/Left")->activeSelf());
    // The gas pedal sits 40 reference pixels from the bottom-right corner: at 1920 x 1080 that is 60.
    ui.setScreenSize(1920, 1080);
    // At scale 1.5 the 100 x 160 pedal covers x 1710 to 1860 and y 780 to 1020, so (1850, 1010)
    // lies 10 pixels inside its corner.
    ui.pointerDown(1920 - 60 - 10, 1080 - 60 - 10);
    // A second pointer id keeps the gas held while steering. Left covers x 60 to 210 and y 870 to
    // 1020, which contains (70, 1010).
    ui.pointerDown(60 + 10, 1080 - 60 - 10, 1);
    frames(1);
    EXPECT_FLOAT_EQ(controls->throttle(), 1.0f);
    EXPECT_FLOAT_EQ(controls->steer(), -1.0f);
    auto* coins = engine.findByPath("HUD/Coins")->getComponent<Label>();
    EXPECT_EQ(coins->horizontalAlign, TextAlign::End);
    EXPECT_TRUE(coins->effects.outline);
    EXPECT_FLOAT_EQ(coins->effects.outlineWidth, 2.0f);
    // The green byte of #FFD700 is hex D7, 13 * 16 + 7 = 215, scaled to the range 0 to 1.
    EXPECT_FLOAT_EQ(coins->color.g, 215.0f / 255.0f);
}

TEST_F(UiSceneFiles, BadUiFieldsAreLoadErrors) {
    struct Case {
        const char* component;
        const char* message;
    };
    // The last entry's path does lead to an object, the one named UI that holds the controls, but
    // that object has no steering wheel. The error must therefore be about the component type and
    // not about a missing object.
    const Case cases[] = {
        {R"({"type": "Text", "effects": {"glow": true}})", "Text.effects"},
        {R"({"type": "Text", "effects": {"outlineColor": "red"}})", "outlineColor"},
        {R"({"type": "RectLayout", "anchorMin": [0]})", "expected an array of 2 numbers"},
        {R"({"type": "MobileDrivingControls", "steeringWheel": "UI"})", "no component of the needed type"},
    };
    for (const Case& c : cases) {
        const Json doc =
            Json::parse(std::string(R"({"format": 1, "objects": [{"name": "UI", "components": [)") +
                        c.component + "]}]}");
        // A new error object per case, so text left by an earlier case cannot satisfy the search
        // below.
        LoadError err;
        EXPECT_FALSE(scenes.loader().loadScene(doc, "bad.json", &err)) << c.component;
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
}

} // namespace
