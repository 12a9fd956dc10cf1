#include "engine/input/input.h"
#include "engine/input/tilt_control.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace eng;

namespace {

constexpr float kG = 9.80665f;

/// Reading in SCREEN axes of a device whose screen's right edge dips `dipDegrees` below the
/// horizontal while the screen is reclined `reclineDegrees` from upright.
glm::vec3 screenReading(float dipDegrees, float reclineDegrees) {
    float dip = glm::radians(dipDegrees), recline = glm::radians(reclineDegrees);
    return kG *
           glm::vec3(-std::sin(dip), std::cos(dip) * std::cos(recline), std::cos(dip) * std::sin(recline));
}

TEST(TiltOrientation, SensorAxesAreRemappedToTheScreen) {
    // Each row: how the screen is shown, and what the sensor (fixed to the device's portrait axes)
    // reads when the device is held upright in that orientation with its right edge (as seen on
    // screen) dipped by 20 degrees. Worked out by hand from the physical pose.
    const float s = kG * std::sin(glm::radians(20.0f)), c = kG * std::cos(glm::radians(20.0f));
    struct Row {
        ScreenOrientation orientation;
        glm::vec3 device;
    };
    const Row rows[] = {
        {ScreenOrientation::Portrait, {-s, c, 0}},
        {ScreenOrientation::PortraitUpsideDown, {s, -c, 0}},
        // Turned counter-clockwise: the device's right edge points up, its top to the left.
        {ScreenOrientation::LandscapeLeft, {c, s, 0}},
        // Turned clockwise: the device's left edge points up, its top to the right.
        {ScreenOrientation::LandscapeRight, {-c, -s, 0}},
    };
    for (const Row& r : rows) {
        glm::vec3 screen = TiltControl::toScreenAxes(r.device, r.orientation);
        EXPECT_NEAR(screen.x, -s, 1e-4) << static_cast<int>(r.orientation);
        EXPECT_NEAR(screen.y, c, 1e-4) << static_cast<int>(r.orientation);
        EXPECT_NEAR(TiltControl::rightEdgeDipDegrees(screen), 20.0f, 1e-3);

        TiltControl tilt;
        tilt.setSettings({.fullTiltDegrees = 40.0f, .deadZone = 0.0f, .sensitivity = 1.0f});
        tilt.setOrientation(r.orientation);
        tilt.setReading(r.device);
        EXPECT_NEAR(tilt.value(), 0.5f, 1e-4) << static_cast<int>(r.orientation);
    }
    // The same reading means the opposite steer when the screen is shown the other way round.
    TiltControl left, right;
    left.setOrientation(ScreenOrientation::LandscapeLeft);
    right.setOrientation(ScreenOrientation::LandscapeRight);
    left.setReading({kG * 0.9f, kG * 0.3f, 0});
    right.setReading({kG * 0.9f, kG * 0.3f, 0});
    EXPECT_GT(left.value(), 0.2f);
    EXPECT_LT(right.value(), -0.2f);
}

TEST(TiltCalibration, MeasuresFromTheHeldAngleWhateverTheRecline) {
    TiltControl tilt;
    tilt.setSettings({.fullTiltDegrees = 30.0f, .deadZone = 0.0f, .sensitivity = 1.0f});
    tilt.setReading(screenReading(12.0f, 50.0f));
    EXPECT_NEAR(tilt.value(), 0.4f, 1e-4) << "uncalibrated, the upright pose is neutral";
    tilt.calibrate();
    EXPECT_NEAR(tilt.calibratedDegrees(), 12.0f, 1e-3);
    EXPECT_NEAR(tilt.value(), 0.0f, 1e-5);
    tilt.setReading(screenReading(12.0f, 20.0f));
    EXPECT_NEAR(tilt.value(), 0.0f, 1e-4) << "reclining more or less does not steer";
    tilt.setReading(screenReading(27.0f, 50.0f));
    EXPECT_NEAR(tilt.value(), 0.5f, 1e-4);
    tilt.setReading(screenReading(-3.0f, 50.0f));
    EXPECT_NEAR(tilt.value(), -0.5f, 1e-4);
    tilt.setReading(screenReading(80.0f, 50.0f));
    EXPECT_EQ(tilt.value(), 1.0f) << "clamped at full lock";
}

TEST(TiltCalibration, BeforeAnyReadingUsesTheFirstOne) {
    Input in;
    in.setTiltSettings({.fullTiltDegrees = 30.0f, .deadZone = 0.0f});
    in.calibrateTilt();
    glm::vec3 held = screenReading(-10.0f, 40.0f);
    in.setAccelerometer(held.x, held.y, held.z);
    EXPECT_FALSE(in.tiltEmulated());
    EXPECT_NEAR(in.tilt(), 0.0f, 1e-5);
    glm::vec3 turned = screenReading(5.0f, 40.0f);
    in.setAccelerometer(turned.x, turned.y, turned.z);
    EXPECT_NEAR(in.tilt(), 0.5f, 1e-4);
}

TEST(TiltShaping, DeadZoneAndSensitivity) {
    struct Case {
        float deadZone, sensitivity, degrees, expected;
    };
    // Full tilt 30 degrees; the dead zone is a fraction of it, applied before the sensitivity.
    const Case cases[] = {
        {0.1f, 1.0f, 2.0f, 0.0f},                // inside the dead zone
        {0.1f, 1.0f, -2.9f, 0.0f},               // inside, other side
        {0.1f, 1.0f, 3.0f + 0.9f * 15.0f, 0.5f}, // rescaled so the range stays 0..1
        {0.1f, 1.0f, 30.0f, 1.0f},               // full tilt still reaches 1
        {0.0f, 2.0f, 6.0f, 0.4f},                // sensitivity multiplies
        {0.0f, 2.0f, -20.0f, -1.0f},             // and clamps
        {0.2f, 2.0f, 4.0f, 0.0f},                // sensitivity does not shrink the dead zone
        {0.0f, 0.5f, 30.0f, 0.5f},               // low sensitivity never reaches full lock
    };
    for (const Case& c : cases) {
        TiltControl tilt;
        tilt.setSettings({.fullTiltDegrees = 30.0f, .deadZone = c.deadZone, .sensitivity = c.sensitivity});
        tilt.setReading(screenReading(c.degrees, 30.0f));
        EXPECT_NEAR(tilt.value(), c.expected, 1e-4)
            << "dead zone " << c.deadZone << " sensitivity " << c.sensitivity << " at " << c.degrees;
    }
}

TEST(TiltSensor, BrokenReadingsKeepTheLastValue) {
    TiltControl tilt;
    tilt.setSettings({.fullTiltDegrees = 30.0f, .deadZone = 0.0f});
    tilt.setReading(screenReading(15.0f, 0.0f));
    float before = tilt.value();
    tilt.setReading({0, 0, 0});
    tilt.setReading({std::nanf(""), 1, 0});
    tilt.setReading({INFINITY, 0, 0});
    EXPECT_EQ(tilt.value(), before);
    tilt.clearSensor();
    EXPECT_FALSE(tilt.hasSensor());
    EXPECT_EQ(tilt.value(), 0.0f);
}

TEST(TiltEmulation, KeysMoveItTowardsFullLockAndBack) {
    Input in;
    TiltSettings settings;
    settings.emulationRisePerSecond = 2.0f;
    settings.emulationReturnPerSecond = 5.0f;
    in.setTiltSettings(settings);
    ASSERT_TRUE(in.tiltEmulated());
    const double dt = 0.05;

    in.pressKey("right");
    in.advanceFrame(dt);
    EXPECT_NEAR(in.tilt(), 0.1f, 1e-5);
    for (int i = 0; i < 4; ++i) {
        in.advanceFrame(dt);
    }
    EXPECT_NEAR(in.tilt(), 0.5f, 1e-5) << "rises steadily";
    for (int i = 0; i < 20; ++i) {
        in.advanceFrame(dt);
    }
    EXPECT_EQ(in.tilt(), 1.0f) << "settles at full lock without overshooting";

    in.releaseKey("right");
    in.advanceFrame(dt);
    EXPECT_NEAR(in.tilt(), 0.75f, 1e-5) << "returns at the return rate";
    for (int i = 0; i < 10; ++i) {
        in.advanceFrame(dt);
    }
    EXPECT_EQ(in.tilt(), 0.0f) << "settles at the centre";

    // Swinging across goes through 0 at the rise rate, and the pad's stick works too.
    in.pressKey("a");
    for (int i = 0; i < 30; ++i) {
        in.advanceFrame(dt);
    }
    EXPECT_EQ(in.tilt(), -1.0f);
    in.releaseKey("a");
    in.setPadConnected(true, "pad");
    in.setPadAxis(PadAxis::LeftX, 1.0f);
    in.advanceFrame(dt);
    EXPECT_NEAR(in.tilt(), -0.9f, 1e-5);
    for (int i = 0; i < 30; ++i) {
        in.advanceFrame(dt);
    }
    EXPECT_EQ(in.tilt(), 1.0f);

    // Once a sensor reports, the keys no longer steer the tilt.
    glm::vec3 upright = screenReading(0.0f, 30.0f);
    in.setAccelerometer(upright.x, upright.y, upright.z);
    in.advanceFrame(dt);
    EXPECT_EQ(in.tilt(), 0.0f);
    EXPECT_FALSE(in.tiltEmulated());
}

} // namespace
