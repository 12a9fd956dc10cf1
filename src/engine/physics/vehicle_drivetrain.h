#pragma once
#include "engine/physics/vehicle_sim.h"
#include "engine/physics/vehicle_tuning.h"

#include <vector>

namespace eng {

/// What the drivetrain asks of the wheels for one sub-step.
struct DrivetrainOutput {
    float driveForceN = 0.0f;        ///< Summed over the driven wheels; positive pushes forwards.
    float brakeForceN = 0.0f;        ///< Service brake and engine braking, summed over all wheels.
    float handBrakeForceN = 0.0f;    ///< Summed over the hand-braked wheels.
    float dragN = 0.0f;              ///< Air drag, against the direction of travel.
    float rollingResistanceN = 0.0f; ///< Rolling resistance of all tyres together.
    float steerAngleRadians = 0.0f;  ///< Positive to the right.
    /// Braked and (nearly) standing: the wheels should hold the vehicle against a slope.
    bool holdStill = false;
};

/// The engine-neutral part of a vehicle: engine, automatic gearbox, pedals, brakes and steering.
/// Fed with the forward speed each sub-step, it returns the forces for the wheels. The physics back
/// end applies them and owns everything about tyres and suspension.
class VehicleDrivetrain {
public:
    explicit VehicleDrivetrain(const VehicleTuning& tuning);

    void setInput(const VehicleInput& input);
    const VehicleInput& input() const { return m_input; }
    void startEngine();
    void stopEngine();
    bool engineRunning() const { return m_engineRunning; }

    /// Advances by `seconds` at the given forward speed (m/s, negative backwards).
    DrivetrainOutput update(float seconds, float forwardSpeedMps);

    int gear() const { return m_gear; }
    float engineRpm() const { return m_rpm; }
    bool braking() const { return m_braking; }
    bool reversing() const { return m_gear < 0; }
    float steerAngleRadians() const { return m_steerRadians; }
    /// Moves the events since the last call into `out`.
    void takeEvents(std::vector<VehicleEvent>& out);

    /// Full-throttle torque at `rpm`, capped by the maximum power.
    static float torqueAt(const VehicleTuning& tuning, float rpm);

private:
    void setGear(int gear);
    float ratio(int gear) const;

    VehicleTuning m_tuning;
    VehicleInput m_input;
    bool m_engineRunning = false;
    int m_gear = 0;
    float m_rpm = 0.0f;
    float m_steerRadians = 0.0f;
    float m_shiftTimer = 0.0f;
    float m_reverseHold = 0.0f;
    bool m_brakeFromMoving = false; // the brake held now was pressed while the vehicle moved
    bool m_braking = false;
    std::vector<VehicleEvent> m_events;
};

} // namespace eng
