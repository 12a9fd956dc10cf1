/*
 * Turns pedal, steering and hand brake input plus the measured forward speed into drive, brake and
 * resistance forces and a steering angle. Each update() first settles the gear and which pedal
 * drives or brakes, then shifts automatically, eases the engine speed, and computes forces from
 * the result, so the order of these stages matters. Gear, rpm, timers and steering angle carry
 * over from one update to the next. Gear changes go through setGear(), which queues events until
 * takeEvents() drains them.
 */
#include "engine/physics/vehicle_drivetrain.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAirDensity = 1.2f; // kg/m³
constexpr float kPedalDeadZone = 0.05f;
constexpr float kBrakePressed = 0.1f;

// NaN and infinities become 0 instead of the nearest limit, so an infinite throttle means no
// throttle. std::clamp alone would let NaN through into the forces.
float clampFinite(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

} // namespace

VehicleDrivetrain::VehicleDrivetrain(const VehicleTuning& tuning) : m_tuning(tuning) {
    // ratio() indexes with size() - 1 at most, which would wrap around on an empty list.
    if (m_tuning.gearRatios.empty()) {
        m_tuning.gearRatios = {1.0f};
    }
    // The radius is a divisor in update(), and std::clamp there needs idleRpm to stay below
    // maxRpm, so both are forced into a usable range.
    m_tuning.wheelRadius = std::max(m_tuning.wheelRadius, 0.05f);
    m_tuning.maxRpm = std::max(m_tuning.maxRpm, m_tuning.idleRpm + 100.0f);
}

void VehicleDrivetrain::setInput(const VehicleInput& input) {
    m_input.throttle = clampFinite(input.throttle, 0.0f, 1.0f);
    m_input.brake = clampFinite(input.brake, 0.0f, 1.0f);
    m_input.steer = clampFinite(input.steer, -1.0f, 1.0f);
    m_input.handBrake = input.handBrake;
    m_input.reverse = input.reverse;
}

void VehicleDrivetrain::startEngine() {
    if (m_engineRunning) {
        return;
    }
    m_engineRunning = true;
    // A restart while the engine is still spinning down keeps the higher rpm.
    m_rpm = std::max(m_rpm, m_tuning.idleRpm);
    m_events.push_back({VehicleEventType::EngineStarted, m_gear, m_gear, 0.0f});
}

void VehicleDrivetrain::stopEngine() {
    if (!m_engineRunning) {
        return;
    }
    m_engineRunning = false;
    m_events.push_back({VehicleEventType::EngineStopped, m_gear, m_gear, 0.0f});
    // Going to neutral may queue GearChanged, and ReversingStopped if reverse was engaged, after
    // the EngineStopped event.
    setGear(0);
}

void VehicleDrivetrain::takeEvents(std::vector<VehicleEvent>& out) {
    // Appends, so events already in the caller's vector stay in front.
    out.insert(out.end(), m_events.begin(), m_events.end());
    m_events.clear();
}

// Finds the curve segment containing rpm and interpolates, holding the end values outside the
// curve. With the default curve, 900 rpm lies halfway between 700 and 1100 rpm and gives 800 Nm.
// The points must be in rising rpm order for the search to work.
float VehicleDrivetrain::torqueAt(const VehicleTuning& tuning, float rpm) {
    const auto& curve = tuning.torqueCurve;
    float torque = 0.0f;
    if (curve.empty()) {
        return 0.0f;
    }
    if (rpm <= curve.front().rpm) {
        torque = curve.front().torqueNm;
    } else if (rpm >= curve.back().rpm) {
        torque = curve.back().torqueNm;
    } else {
        for (size_t i = 1; i < curve.size(); ++i) {
            if (rpm <= curve[i].rpm) {
                float span = curve[i].rpm - curve[i - 1].rpm;
                float t = span > 0.0f ? (rpm - curve[i - 1].rpm) / span : 1.0f;
                torque = curve[i - 1].torqueNm + t * (curve[i].torqueNm - curve[i - 1].torqueNm);
                break;
            }
        }
    }
    // Power divided by angular speed gives the torque limit; the floor of 1 rpm avoids dividing by
    // zero. At 2000 rpm, 220 kW allows about 1050 Nm, so the default curve's 850 Nm stands.
    float omega = std::max(rpm, 1.0f) * 2.0f * kPi / 60.0f;
    return std::min(torque, tuning.maxPowerKw * 1000.0f / omega);
}

float VehicleDrivetrain::ratio(int gear) const {
    if (gear < 0) {
        return m_tuning.reverseGearRatio;
    }
    if (gear == 0) {
        return 0.0f;
    }
    // Forward gears count from 1 and the list from 0; a gear beyond the list uses the last ratio.
    return m_tuning.gearRatios[std::min<size_t>(gear, m_tuning.gearRatios.size()) - 1];
}

void VehicleDrivetrain::setGear(int gear) {
    if (gear == m_gear) {
        return;
    }
    int previous = m_gear;
    m_gear = gear;
    // Every real change arms the cooldown, but just the automatic shifts in update() wait for it;
    // reverse and pulling away do not.
    m_shiftTimer = m_tuning.shiftCooldownSeconds;
    m_events.push_back({VehicleEventType::GearChanged, gear, previous, 0.0f});
    if (gear < 0 && previous >= 0) {
        m_events.push_back({VehicleEventType::ReversingStarted, gear, previous, 0.0f});
    } else if (gear >= 0 && previous < 0) {
        m_events.push_back({VehicleEventType::ReversingStopped, gear, previous, 0.0f});
    }
}

DrivetrainOutput VehicleDrivetrain::update(float seconds, float forwardSpeedMps) {
    DrivetrainOutput out;
    // Written as a negated comparison so that a NaN time step is refused too. The output is then
    // all zeros and the drivetrain state stays as it was.
    if (!(seconds > 0.0f) || !std::isfinite(forwardSpeedMps)) {
        return out;
    }
    const VehicleInput& in = m_input;
    const float speedKmh = forwardSpeedMps * 3.6f;
    const bool stopped = std::fabs(speedKmh) < m_tuning.stopSpeedKmh;
    m_shiftTimer = std::max(0.0f, m_shiftTimer - seconds);

    // Pedals -> drive (0..1, in the direction of the selected gear) and brake (0..1).
    float drive = 0.0f;
    float brake = in.brake;
    // A brake press that began while moving stops the vehicle and keeps it standing; only one that
    // began at a standstill asks for reverse.
    if (in.brake <= kBrakePressed) {
        m_brakeFromMoving = false;
    } else if (!stopped) {
        // Once set, this survives the standstill until the pedal is released to 0.1 or less.
        m_brakeFromMoving = true;
    }
    if (m_engineRunning) {
        if (m_gear >= 0) {
            bool brakeAsksBack =
                in.brake > kBrakePressed && in.throttle < kPedalDeadZone && !m_brakeFromMoving;
            bool wantsBack = in.reverse || brakeAsksBack;
            // The hold time has to be unbroken: moving again or letting go sets it back to 0.
            m_reverseHold = wantsBack && stopped ? m_reverseHold + seconds : 0.0f;
            if (m_reverseHold >= m_tuning.reverseHoldSeconds) {
                setGear(-1);
                m_reverseHold = 0.0f;
            } else if (in.reverse) {
                brake = std::max(in.brake, in.throttle); // slow down first, then reverse
            } else {
                if (m_gear == 0 && in.throttle > kPedalDeadZone) {
                    setGear(1);
                }
                drive = in.throttle;
            }
        }
        // Tested separately, not as an else, because the block above may just have selected
        // reverse and the pedals must then be reassigned in the same update.
        if (m_gear < 0) {
            bool wantsForward = !in.reverse && in.throttle > kPedalDeadZone && in.brake < 0.1f;
            if (wantsForward && stopped) {
                setGear(1);
                drive = in.throttle;
                brake = in.brake;
            } else if (in.reverse) {
                drive = in.throttle;
                brake = in.brake;
            } else {
                // Reversing on the brake pedal: it drives backwards, the throttle brakes.
                drive = in.brake;
                brake = in.throttle;
            }
        }
    } else {
        m_reverseHold = 0.0f;
    }

    // Automatic forward gears, by the rpm the wheels would give in the current gear.
    const float wheelRpm = std::fabs(forwardSpeedMps) / m_tuning.wheelRadius * 60.0f / (2.0f * kPi);
    if (m_gear >= 1 && m_shiftTimer <= 0.0f) {
        float rpmInGear = wheelRpm * ratio(m_gear) * m_tuning.finalDriveRatio;
        int top = static_cast<int>(m_tuning.gearRatios.size());
        if (rpmInGear > m_tuning.shiftUpRpm && m_gear < top) {
            setGear(m_gear + 1);
        } else if (rpmInGear < m_tuning.shiftDownRpm && m_gear > 1) {
            setGear(m_gear - 1);
        }
    }

    // Engine speed: coupled to the wheels in gear (slipping the clutch near standstill), free in
    // neutral; eased so the engine sound glides.
    float target = 0.0f;
    if (m_engineRunning) {
        if (m_gear == 0) {
            target = m_tuning.idleRpm + in.throttle * 0.6f * (m_tuning.maxRpm - m_tuning.idleRpm);
        } else {
            float coupled = wheelRpm * ratio(m_gear) * m_tuning.finalDriveRatio;
            // The floor stands in for the slipping clutch: at full throttle from rest the default
            // engine aims for 1200 rpm, not the 0 rpm of the wheels.
            target = std::max(coupled, m_tuning.idleRpm + drive * 500.0f);
        }
        target = std::clamp(target, m_tuning.idleRpm, m_tuning.maxRpm);
    }
    // Closes a share of the gap per step, about 13% at 1/60 s. The cap of 1 keeps steps longer
    // than 0.125 s from overshooting.
    m_rpm += (target - m_rpm) * std::min(1.0f, seconds * 8.0f);

    if (m_engineRunning && m_gear != 0 && drive > 0.0f) {
        float gearing = ratio(m_gear) * m_tuning.finalDriveRatio * m_tuning.drivetrainEfficiency;
        // Uses the eased rpm, not the target. At 1000 Nm and full throttle the default first gear
        // gives 1000 × 10.8 / 0.5 = 21600 N.
        float force = drive * torqueAt(m_tuning, m_rpm) * gearing / m_tuning.wheelRadius;
        float limitKmh = m_gear > 0 ? m_tuning.maxSpeedKmh : m_tuning.maxReverseSpeedKmh;
        // Speed in the direction of the selected gear, so one governor formula serves both ways;
        // at 79 km/h with a limit of 80, half the force remains.
        float along = m_gear > 0 ? speedKmh : -speedKmh;
        // Governor: fade the force out over the last 2 km/h below the limit.
        force *= std::clamp((limitKmh - along) / 2.0f, 0.0f, 1.0f);
        out.driveForceN = m_gear > 0 ? force : -force;
    }
    out.brakeForceN = brake * m_tuning.brakeForceN;
    // Off the throttle in a gear, engine braking and the retarder slow the vehicle on top of the
    // pedal, down to a standstill.
    const bool coasting = m_engineRunning && m_gear != 0 && drive <= 0.0f;
    if (coasting) {
        // Added to the force but not to the pedal value, so coasting alone raises no braking
        // event.
        out.brakeForceN += m_tuning.coastBrakeForceN;
    }
    out.handBrakeForceN = in.handBrake ? m_tuning.handBrakeForceN : 0.0f;
    // Compares pedal positions, not newtons: throttle 0.5 with brake 0.3 keeps both forces.
    if (out.brakeForceN > 0.0f && std::fabs(out.driveForceN) > 0.0f && brake >= drive) {
        out.driveForceN = 0.0f; // both pedals: the brake wins
    }

    const float speed = std::fabs(forwardSpeedMps);
    out.dragN = 0.5f * kAirDensity * m_tuning.dragAreaM2 * speed * speed;
    out.rollingResistanceN = m_tuning.rollingResistance * m_tuning.massKg * 9.81f;
    out.holdStill = out.driveForceN == 0.0f && speed < 0.5f && (in.handBrake || brake > 0.3f || coasting);

    // Coming to a stop ends braking even with the pedal still down, and an event is queued just
    // when the state flips.
    bool braking = brake > kBrakePressed && !stopped;
    if (braking != m_braking) {
        m_braking = braking;
        m_events.push_back({braking ? VehicleEventType::BrakingStarted : VehicleEventType::BrakingStopped,
                            m_gear, m_gear, 0.0f});
    }

    // Speed-sensitive steering limit, approached at the steering speed.
    float blend = std::clamp(std::fabs(speedKmh) / std::max(m_tuning.highSpeedSteerKmh, 1.0f), 0.0f, 1.0f);
    float maxDegrees = m_tuning.maxSteerLowSpeedDegrees +
                       blend * (m_tuning.maxSteerHighSpeedDegrees - m_tuning.maxSteerLowSpeedDegrees);
    float targetRadians = in.steer * maxDegrees * kPi / 180.0f;
    float maxStep = m_tuning.steeringSpeedDegreesPerSecond * kPi / 180.0f * seconds;
    // Limiting the step both ways prevents overshoot; 90 degrees per second allows 1.5 degrees in
    // 1/60 s.
    m_steerRadians += std::clamp(targetRadians - m_steerRadians, -maxStep, maxStep);
    out.steerAngleRadians = m_steerRadians;
    return out;
}

} // namespace eng
