#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace eng {

/// One wheel of a raycast vehicle. Positions are in the vehicle body's frame (+Z forward, +Y up,
/// +X to the left), at the top of the suspension (where the wheel's ray starts).
struct VehicleWheelTuning {
    glm::vec3 position{0.0f};
    bool steered = false;   ///< Turns with the steering.
    bool driven = false;    ///< Gets engine force.
    bool handBrake = false; ///< Held by the hand brake.
};

/// A point of the engine's full-throttle torque curve.
struct TorquePoint {
    float rpm = 0.0f;
    float torqueNm = 0.0f;
};

/// Everything that shapes how a vehicle drives. Plain data, loaded from the bus's data file; the
/// defaults describe a 12 m, 11 t city bus whose body frame has its origin on the ground below the
/// middle of the bus. Units: metres, kilograms, newtons, seconds, degrees, km/h as named.
struct VehicleTuning {
    // ---- body ----
    float massKg = 11000.0f;
    /// Half size of the box the inertia is computed from (2.5 m wide, 2.9 m tall, 12 m long).
    glm::vec3 chassisHalfExtents{1.25f, 1.45f, 6.0f};
    /// Centre of mass above the body origin. Kept low (real buses sit near 1.2 m) so that a full-lock
    /// turn at town speeds cannot roll the bus over.
    float centerOfMassHeight = 0.8f;
    /// Centre of mass ahead of the body origin (negative: towards the rear, where the engine is).
    float centerOfMassForward = -0.3f;

    // ---- wheels ----
    /// Front axle 3.3 m ahead, rear axle 2.7 m behind the middle (6 m wheelbase), track 2.1 m.
    std::vector<VehicleWheelTuning> wheels{
        {{1.05f, 0.75f, 3.3f}, true, false, false},
        {{-1.05f, 0.75f, 3.3f}, true, false, false},
        {{1.05f, 0.75f, -2.7f}, false, true, true},
        {{-1.05f, 0.75f, -2.7f}, false, true, true},
    };
    float wheelRadius = 0.5f;
    float wheelWidth = 0.3f; ///< Visual only.

    // ---- suspension (per wheel) ----
    float suspensionRestLength = 0.35f;
    float suspensionMaxTravel = 0.3f;
    /// Spring rate per kilogram of vehicle mass (Bullet's convention): the static sag is
    /// g / (wheels × stiffness), 10 cm here.
    float suspensionStiffness = 25.0f;
    float suspensionDampingCompression = 2.0f; ///< Per kilogram of vehicle mass, like the stiffness.
    float suspensionDampingRelaxation = 3.0f;
    /// Largest force one spring can push with, N. Bullet's default (6000 N) carries only ~2.4 t on
    /// four wheels; the bus needs ~27 kN per wheel at rest and headroom for bumps.
    float maxSuspensionForceN = 150000.0f;
    /// Tyre grip: the largest tyre force is frictionSlip × the wheel's load.
    float frictionSlip = 1.0f;
    /// How much of the tyres' side force rolls the body (0: none, 1: physical). Low keeps the bus
    /// upright in hard turns.
    float rollInfluence = 0.1f;

    // ---- engine and gearbox ----
    float idleRpm = 700.0f;
    float maxRpm = 2300.0f;
    /// Full-throttle torque by engine speed (a turbo diesel), linearly interpolated, flat outside.
    std::vector<TorquePoint> torqueCurve{{700, 600}, {1100, 1000}, {1600, 1000}, {2000, 850}, {2300, 700}};
    float maxPowerKw = 220.0f; ///< Caps the torque curve at high rpm.
    float drivetrainEfficiency = 0.9f;
    std::vector<float> gearRatios{3.0f, 1.8f, 1.25f, 0.9f}; ///< Forward gears, first to top.
    float reverseGearRatio = 3.0f;
    float finalDriveRatio = 4.0f;
    float shiftUpRpm = 1900.0f;
    float shiftDownRpm = 1000.0f;
    float shiftCooldownSeconds = 0.6f; ///< Least time between two gear changes (no hunting).
    float maxSpeedKmh = 80.0f;         ///< Governor: no engine force above this.
    float maxReverseSpeedKmh = 15.0f;

    // ---- brakes and resistance ----
    /// Service brake at full pedal, summed over all wheels, N (about 0.55 g on 11 t).
    float brakeForceN = 60000.0f;
    /// Hand brake, summed over the hand-braked wheels, N.
    float handBrakeForceN = 50000.0f;
    float rollingResistance = 0.012f; ///< Fraction of the weight.
    float dragAreaM2 = 5.0f;          ///< Drag coefficient × frontal area.
    /// Engine braking and the retarder that a city bus's gearbox engages when the throttle is let
    /// go in a gear, N summed over the wheels. With rolling resistance and drag it slows the default
    /// bus by about 0.55 m/s² from 30 km/h and brings it to rest instead of letting it roll on.
    float coastBrakeForceN = 4500.0f;

    // ---- steering ----
    float maxSteerLowSpeedDegrees = 38.0f;
    float maxSteerHighSpeedDegrees = 12.0f;
    /// Speed from which the high-speed steering limit applies; below it the limit blends down
    /// linearly from the low-speed one.
    float highSpeedSteerKmh = 60.0f;
    float steeringSpeedDegreesPerSecond = 90.0f; ///< How fast the wheels turn towards the input.

    // ---- driver aids and events ----
    /// Below this speed the vehicle counts as stopped (gear changes to and from reverse).
    float stopSpeedKmh = 1.5f;
    /// How long the brake (or the reverse selector) must be held while stopped before reverse is
    /// selected. The brake counts only when it was pressed at a standstill: braking to a stop and
    /// holding the pedal keeps the vehicle standing.
    float reverseHoldSeconds = 0.3f;
    /// Contact impulse within one step that counts as a crash, N·s (11 t hitting a wall at ~1 m/s).
    float crashImpulseNs = 12000.0f;
    float crashCooldownSeconds = 0.5f;
};

/// Reads the fields present in `json` (named like the members; vectors as [x, y, z], the torque curve as
/// [[rpm, Nm], ...], wheels as objects with position, steered, driven and handBrake) over `tuning`;
/// absent fields keep their values. On a wrong type or an unusable value it logs an error naming
/// `source` and the field, leaves `tuning` unchanged and returns false.
bool readVehicleTuning(const nlohmann::json& json, VehicleTuning& tuning, std::string_view source);

} // namespace eng
