/*
 * Tests on-screen driving controls by feeding pointer or touch events in and reading the resulting
 * steer, throttle, brake and hand brake values. One fixture holds a lone steering wheel. The other
 * builds a full HUD and links its widgets to a MobileDrivingControls that shows and reads them by
 * scheme. Events are queued first and take effect when processPointerEvents() or a frame runs, so
 * the tests do one of these before reading a dragged or pressed value.
 */
#include "engine/input/input_system.h"
#include "engine/vehicle/driving_controls.h"
#include "vehicle_test_support.h"

#include <cmath>

using namespace eng;
using namespace ui_test;

namespace {

class UiSteeringWheel : public vehicle_test::ControlsFixture {
protected:
    void SetUp() override {
        GameObject* root = canvas("HUD");
        wheelObject = centred("Wheel", root, {0, 0}, {200, 200}); // centre (640, 360)
        wheel = wheelObject->addComponent<SteeringWheelControl>();
    }
    // Screen y grows downwards, so adding the sine makes positive angles clockwise: 0 is (720,
    // 360) and 90 is (640, 440). The radius of 80 stays inside the wheel's half size of 100.
    glm::vec2 onCircle(float degrees) const {
        const float r = glm::radians(degrees);
        return {640 + 80 * std::cos(r), 360 + 80 * std::sin(r)};
    }
    /// Moves the pointer along the rim from `from` to `to` degrees (clockwise is positive) in steps.
    void turn(float from, float to) {
        // Steps of at most 10 degrees keep the direction clear, since 90 and 450 degrees are the
        // same point on screen and only the moves between them tell a full turn. From 90 to 520
        // this gives 43 steps; equal angles give none.
        const int steps = static_cast<int>(std::ceil(std::abs(to - from) / 10.0f));
        for (int i = 1; i <= steps; ++i) {
            const glm::vec2 p = onCircle(from + (to - from) * i / steps);
            ui.pointerMove(p.x, p.y);
        }
        // The moves are handled in one batch, so the wheel has to add up several of them within a
        // single call.
        ui.processPointerEvents();
    }
    GameObject* wheelObject = nullptr;
    SteeringWheelControl* wheel = nullptr;
};

TEST_F(UiSteeringWheel, FollowsTheDragWithinItsLimitAndReturnsToCentre) {
    const glm::vec2 start = onCircle(0);
    ui.pointerDown(start.x, start.y);
    turn(0, 90);
    EXPECT_NEAR(wheel->angleDegrees(), 90, 0.01);
    // Full output belongs to 450 degrees, so 90 / 450 = 0.2.
    EXPECT_NEAR(wheel->output(), 0.2, 1e-4);
    EXPECT_FLOAT_EQ(wheelObject->getComponent<UiImage>()->rotationDegrees, wheel->angleDegrees());
    turn(90, 520); // past the limit
    EXPECT_FLOAT_EQ(wheel->output(), 1.0f);
    // The wheel stopped at 450 while the finger went on to 520. Going back 90 degrees gives 450 -
    // 90 = 360, although the finger is now at 430.
    turn(520, 430);
    EXPECT_NEAR(wheel->angleDegrees(), 360, 0.01) << "turning back counts from the limit";

    const glm::vec2 end = onCircle(430);
    ui.pointerUp(end.x, end.y);
    frames(1);
    const float afterOne = wheel->angleDegrees();
    EXPECT_LT(afterOne, 360.0f);
    EXPECT_GT(afterOne, 340.0f) << "returns at a finite speed";
    // The return may take several frames, but must end at exactly zero for both the output and the
    // picture.
    frames(60);
    EXPECT_FLOAT_EQ(wheel->output(), 0.0f);
    EXPECT_FLOAT_EQ(wheelObject->getComponent<UiImage>()->rotationDegrees, 0.0f);
}

TEST_F(UiSteeringWheel, CounterClockwiseIsLeftAndTheCentreIsIgnored) {
    const glm::vec2 start = onCircle(0);
    ui.pointerDown(start.x, start.y);
    turn(0, -120);
    EXPECT_NEAR(wheel->output(), -120.0f / 450.0f, 1e-4);
    // This point is about 1.4 pixels from the centre, at 45 degrees. Taken as a rim position it
    // would swing the wheel by 165 degrees from -120, so the output must stay as it was.
    ui.pointerMove(641, 361); // over the hub: no sudden turn
    ui.processPointerEvents();
    EXPECT_NEAR(wheel->output(), -120.0f / 450.0f, 1e-4);
    // The pointer is still down here and no frame runs, so deactivation itself has to reset the
    // output.
    wheelObject->setActive(false);
    EXPECT_FLOAT_EQ(wheel->output(), 0.0f) << "hiding the wheel lets go of it";
}

class UiDrivingControls : public vehicle_test::ControlsFixture {
protected:
    void SetUp() override {
        GameObject* hud = canvas("HUD");
        controls = hud->addComponent<MobileDrivingControls>();
        // Centred at (240, 510), the wheel covers part of both steering buttons. The schemes never
        // show the wheel and the buttons together, so they do not compete for a touch.
        wheel = centred("Wheel", hud, {-400, 150}, {200, 200})->addComponent<SteeringWheelControl>();
        left = centred("Left", hud, {-500, 250}, {100, 100})->addComponent<HoldButtonControl>(); // (140, 610)
        right =
            centred("Right", hud, {-350, 250}, {100, 100})->addComponent<HoldButtonControl>(); // (290, 610)
        gas = centred("Gas", hud, {550, 250}, {100, 150})->addComponent<PedalControl>();       // (1190, 610)
        brake = centred("Brake", hud, {420, 250}, {100, 150})->addComponent<PedalControl>();   // (1060, 610)
        // Only this pedal needs its kind set; the accelerator relies on the default.
        brake->pedal = PedalKind::Brake;
        handBrake = centred("HandBrake", hud, {550, 50}, {100, 100})
                        ->addComponent<HoldButtonControl>(); // (1190, 410)
        controls->steeringWheel = wheel;
        controls->steerLeftButton = left;
        controls->steerRightButton = right;
        controls->acceleratorPedal = gas;
        controls->brakePedal = brake;
        controls->handBrakeButton = handBrake;
    }
    // Asks for the state in the hierarchy, so a control under a hidden parent also counts as
    // hidden.
    bool shown(Component* c) const { return c->gameObject().activeInHierarchy(); }

    MobileDrivingControls* controls = nullptr;
    SteeringWheelControl* wheel = nullptr;
    HoldButtonControl *left = nullptr, *right = nullptr, *handBrake = nullptr;
    PedalControl *gas = nullptr, *brake = nullptr;
};

TEST_F(UiDrivingControls, ShowsAndReadsTheControlsOfTheScheme) {
    struct Case {
        ControlScheme scheme;
        bool wheelShown, buttonsShown;
        float steerWithRightHeld;
    };
    // Tilt has to stay last, because the checks after the loop use the scheme it leaves set.
    const Case cases[] = {
        {ControlScheme::SteeringWheel, true, false, 0.0f},
        {ControlScheme::TouchButtons, false, true, 1.0f},
        {ControlScheme::Tilt, false, false, 0.25f},
    };
    // Set once for all cases: the reading must affect steering only in the Tilt scheme.
    controls->setTilt(0.25f);
    for (const Case& c : cases) {
        const int scheme = static_cast<int>(c.scheme);
        controls->scheme = c.scheme; // as the console or a scene would set the field
        // Writing the field directly runs no setter, so a frame is needed for the controls to
        // notice the new scheme.
        frames(1);
        EXPECT_EQ(shown(wheel), c.wheelShown) << scheme;
        EXPECT_EQ(shown(left), c.buttonsShown) << scheme;
        EXPECT_EQ(shown(right), c.buttonsShown) << scheme;
        EXPECT_TRUE(shown(gas) && shown(brake) && shown(handBrake)) << scheme;
        // Two fingers at once: the accelerator and the right button (hidden buttons are not hit).
        ui.pointerDown(1190, 610, 1);
        ui.pointerDown(290, 610, 2);
        frames(1);
        EXPECT_FLOAT_EQ(controls->throttle(), 1.0f) << scheme;
        EXPECT_FLOAT_EQ(controls->steer(), c.steerWithRightHeld) << scheme;
        ui.pointerUp(1190, 610, 1);
        ui.pointerUp(290, 610, 2);
        frames(1);
        EXPECT_FLOAT_EQ(controls->throttle(), 0.0f) << scheme;
        // Tilt has no finger to lift, so its 0.25 remains after both releases.
        EXPECT_FLOAT_EQ(controls->steer(), c.scheme == ControlScheme::Tilt ? 0.25f : 0.0f) << scheme;
    }
    // 0.25 * 8 = 2, which is cut to 1.
    controls->tiltSensitivity = 8.0f;
    EXPECT_FLOAT_EQ(controls->steer(), 1.0f) << "tilt steering is clamped";
    controls->setTilt(NAN);
    EXPECT_FLOAT_EQ(controls->steer(), 0.0f) << "a broken reading steers straight";
}

TEST_F(UiDrivingControls, BrakeAndHandBrake) {
    tap(1060, 610);
    EXPECT_FLOAT_EQ(controls->brake(), 0.0f) << "released again";
    ui.pointerDown(1060, 610);
    frames(1);
    EXPECT_FLOAT_EQ(controls->brake(), 1.0f);
    EXPECT_FLOAT_EQ(controls->throttle(), 0.0f);
    ui.pointerMove(600, 100); // sliding off keeps it held until the finger lifts
    frames(1);
    EXPECT_FLOAT_EQ(controls->brake(), 1.0f);
    ui.pointerUp(600, 100);
    frames(1);
    EXPECT_FLOAT_EQ(controls->brake(), 0.0f);

    EXPECT_FALSE(controls->handBrake());
    controls->pressHandBrake();
    EXPECT_TRUE(controls->handBrake());
    controls->releaseHandBrake();
    EXPECT_FALSE(controls->handBrake());
    ui.pointerDown(1190, 410);
    frames(1);
    EXPECT_TRUE(controls->handBrake());
    // The finger is never lifted and no frame runs between the two calls, so the hold must end on
    // deactivation and not resume on activation.
    controls->gameObject().setActive(false);
    controls->gameObject().setActive(true);
    EXPECT_FALSE(controls->handBrake()) << "hiding the controls releases held buttons";
}

TEST_F(UiDrivingControls, TouchesComeFromTheInputSystem) {
    InputSystem inputSystem;
    // Taking the UI system out and adding it again places it after the input system, so that one
    // frame is enough for a touch to reach the controls.
    engine.removeSystem(&ui);
    engine.addSystem(&inputSystem);
    engine.addSystem(&ui);
    controls->setScheme(ControlScheme::TouchButtons);
    Input& input = inputSystem.input();
    input.touchDown(42, 1190, 610);
    input.touchDown(43, 140, 610);
    frames(1);
    EXPECT_FLOAT_EQ(controls->throttle(), 1.0f);
    EXPECT_FLOAT_EQ(controls->steer(), -1.0f);
    input.touchUp(42, 1190, 610);
    input.touchUp(43, 140, 610);
    frames(1);
    EXPECT_FLOAT_EQ(controls->throttle(), 0.0f);
    EXPECT_FLOAT_EQ(controls->steer(), 0.0f);
    // The input system is local to this test while the engine belongs to the fixture, so it must
    // be unregistered before it goes out of scope.
    engine.removeSystem(&inputSystem);
}

} // namespace
