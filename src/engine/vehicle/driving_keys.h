#pragma once

namespace eng {

class Input;

/// The driving controls as read from the keyboard and the game controller, for the vehicle to
/// combine with the on-screen controls. Keyboard: up/w throttle, down/s brake and reverse,
/// left/right or a/d steer, space hand brake. Pad: right trigger or left stick up for throttle,
/// left trigger or left stick down for brake, left stick or d-pad left/right to steer, south button
/// for the hand brake. Where a key and the pad disagree, the stronger input wins.
struct DrivingKeys {
    float throttle = 0.0f; ///< 0..1
    float brake = 0.0f;    ///< 0..1: brake, and reverse once stopped
    float steer = 0.0f;    ///< -1 (left) .. 1 (right)
    bool handBrake = false;
    bool brakeKey = false; ///< a brake key is held (all or nothing)
    float padBrake = 0.0f; ///< 0..1: the pad's share of `brake` (a trigger is progressive)

    /// True when any of the controls is in use.
    bool any() const { return throttle > 0.0f || brake > 0.0f || steer != 0.0f || handBrake; }

    static DrivingKeys read(const Input& input);
};

} // namespace eng
