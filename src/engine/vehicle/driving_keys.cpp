/*
 * Polls the keyboard and the pad into one set of driving values. Each device is first reduced to
 * its own throttle, brake and steering, then the two are merged by taking the stronger, so neither
 * adds to the other. Nothing is remembered between calls except the table of key ids.
 */
#include "engine/vehicle/driving_keys.h"

#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
struct Keys {
    KeyId up = Input::keyId("up"), w = Input::keyId("w");
    KeyId down = Input::keyId("down"), s = Input::keyId("s");
    KeyId left = Input::keyId("left"), a = Input::keyId("a");
    KeyId right = Input::keyId("right"), d = Input::keyId("d");
    KeyId space = Input::keyId("space");
};

/// The larger of two inputs in magnitude, so a half-pressed trigger does not mask a full key.
float stronger(float a, float b) {
    // Compares magnitudes but keeps the sign: -0.8 against 0.5 gives -0.8, where max() would give
    // 0.5. On a tie the first argument wins.
    return std::fabs(a) >= std::fabs(b) ? a : b;
}
} // namespace

DrivingKeys DrivingKeys::read(const Input& input) {
    // The key names are looked up once, on the first call.
    static const Keys k;
    DrivingKeys out;
    float keyThrottle = input.keyHeld(k.up) || input.keyHeld(k.w) ? 1.0f : 0.0f;
    float keyBrake = input.keyHeld(k.down) || input.keyHeld(k.s) ? 1.0f : 0.0f;
    float keySteer = 0.0f;
    if (input.keyHeld(k.right) || input.keyHeld(k.d)) {
        keySteer += 1.0f;
    }
    // Left and right together give 0, which leaves the steering to the pad.
    if (input.keyHeld(k.left) || input.keyHeld(k.a)) {
        keySteer -= 1.0f;
    }

    float padThrottle = 0.0f, padBrake = 0.0f, padSteer = 0.0f;
    if (input.padConnected()) {
        float stickY = input.padAxisFiltered(PadAxis::LeftY); // pads report +Y downwards
        // One stick axis serves both pedals, and max() with 0 keeps the unused direction out: a
        // stick at -0.4 gives throttle 0.4 and brake 0.
        padThrottle = std::max(input.padAxisFiltered(PadAxis::TriggerRight), std::max(-stickY, 0.0f));
        padBrake = std::max(input.padAxisFiltered(PadAxis::TriggerLeft), std::max(stickY, 0.0f));
        padSteer = input.padAxisFiltered(PadAxis::LeftX);
        if (input.padHeld(PadButton::DpadRight)) {
            padSteer = stronger(padSteer, 1.0f);
        }
        // With both d-pad sides held the tie keeps the value already there, so right stays.
        if (input.padHeld(PadButton::DpadLeft)) {
            padSteer = stronger(padSteer, -1.0f);
        }
        out.handBrake = input.padHeld(PadButton::South);
    }

    out.throttle = std::clamp(std::max(keyThrottle, padThrottle), 0.0f, 1.0f);
    out.brake = std::clamp(std::max(keyBrake, padBrake), 0.0f, 1.0f);
    // `brake` merges both sources; these two keep them apart, because a key is all or nothing
    // while a trigger is used as it is.
    out.brakeKey = keyBrake > 0.0f;
    out.padBrake = std::clamp(padBrake, 0.0f, 1.0f);
    out.steer = std::clamp(stronger(keySteer, padSteer), -1.0f, 1.0f);
    out.handBrake = out.handBrake || input.keyHeld(k.space);
    return out;
}

} // namespace eng
