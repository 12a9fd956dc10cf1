/*
 * Checks how DrivingKeys::read() turns keyboard and gamepad state into throttle, brake, steer and
 * hand brake values. Each check fills an Input, advances it by one frame and then reads it. A
 * table covers single inputs and some combinations, and a second test separates the brake key from
 * the analogue trigger.
 */
#include "engine/input/input.h"
#include "engine/vehicle/driving_keys.h"

#include <gtest/gtest.h>
#include <vector>

using namespace eng;

namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(DrivingKeys, KeyboardAndPadMapping) {
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        float stickX, stickY, triggerLeft, triggerRight;
        bool padSouth;
        // Rows fill throttle, brake, steer and hand brake in that order; brakeKey and padBrake are
        // not compared here.
        DrivingKeys expected;
    };
    // Stick travel from 0.15 to 1 is stretched to 0 to 1, so 0.6 reads as 0.45 / 0.85, about 0.53.
    // A negative Y is stick up, hence throttle.
    const float stick = (0.6f - 0.15f) / 0.85f;
    std::vector<Case> cases = {
        {"nothing", {}, 0, 0, 0, 0, false, {0, 0, 0, false}},
        {"up throttles", {"up"}, 0, 0, 0, 0, false, {1, 0, 0, false}},
        {"w throttles", {"w"}, 0, 0, 0, 0, false, {1, 0, 0, false}},
        {"down brakes", {"down"}, 0, 0, 0, 0, false, {0, 1, 0, false}},
        {"s brakes", {"s"}, 0, 0, 0, 0, false, {0, 1, 0, false}},
        {"left steers left", {"left"}, 0, 0, 0, 0, false, {0, 0, -1, false}},
        {"d steers right", {"d"}, 0, 0, 0, 0, false, {0, 0, 1, false}},
        {"left and right cancel", {"a", "right"}, 0, 0, 0, 0, false, {0, 0, 0, false}},
        {"space is the hand brake", {"space"}, 0, 0, 0, 0, false, {0, 0, 0, true}},
        {"right trigger throttles", {}, 0, 0, 0, 1.0f, false, {1, 0, 0, false}},
        {"left trigger brakes", {}, 0, 0, 1.0f, 0, false, {0, 1, 0, false}},
        {"stick up throttles", {}, 0, -0.6f, 0, 0, false, {stick, 0, 0, false}},
        {"stick steers", {}, -0.6f, 0, 0, 0, false, {0, 0, -stick, false}},
        {"key beats a weaker stick", {"right"}, -0.6f, 0, 0, 0, false, {0, 0, 1, false}},
        {"pad south is the hand brake", {}, 0, 0, 0, 0, true, {0, 0, 0, true}},
    };
    for (const Case& c : cases) {
        // A new Input per row keeps held keys and pad state from leaking into the next one.
        Input in;
        in.setPadConnected(true, "pad");
        for (const char* k : c.keys) {
            in.pressKey(k);
        }
        in.setPadAxis(PadAxis::LeftX, c.stickX);
        in.setPadAxis(PadAxis::LeftY, c.stickY);
        in.setPadAxis(PadAxis::TriggerLeft, c.triggerLeft);
        in.setPadAxis(PadAxis::TriggerRight, c.triggerRight);
        if (c.padSouth) {
            in.pressPadButton(PadButton::South);
        }
        in.advanceFrame(kFrame);
        DrivingKeys d = DrivingKeys::read(in);
        EXPECT_NEAR(d.throttle, c.expected.throttle, 1e-5) << c.name;
        EXPECT_NEAR(d.brake, c.expected.brake, 1e-5) << c.name;
        // In the row with both key and stick, the result is the key's full 1, not the sum 1 - 0.53
        // = 0.47.
        EXPECT_NEAR(d.steer, c.expected.steer, 1e-5) << c.name;
        EXPECT_EQ(d.handBrake, c.expected.handBrake) << c.name;
    }
}

TEST(DrivingKeys, TellsABrakeKeyFromThePadsProgressiveBrake) {
    Input in;
    in.setPadConnected(true, "pad");
    in.setPadAxis(PadAxis::TriggerLeft, 0.5f);
    in.advanceFrame(kFrame);
    DrivingKeys d = DrivingKeys::read(in);
    EXPECT_FALSE(d.brakeKey);
    EXPECT_NEAR(d.padBrake, d.brake, 1e-5);
    // Only the sign is checked, which leaves the exact trigger curve open.
    EXPECT_GT(d.padBrake, 0.0f);

    // The trigger stays at 0.5 from before, so both brakes are now held: the key lifts the
    // combined brake to 1 while padBrake still reports the trigger alone.
    in.pressKey("s");
    in.advanceFrame(kFrame);
    d = DrivingKeys::read(in);
    EXPECT_TRUE(d.brakeKey);
    EXPECT_EQ(d.brake, 1.0f);
    EXPECT_LT(d.padBrake, 1.0f) << "the trigger keeps its own value";
}

} // namespace
