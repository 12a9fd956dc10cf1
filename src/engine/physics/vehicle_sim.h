#pragma once
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle_tuning.h"

#include <cstdint>
#include <vector>

namespace eng {

struct VehicleId {
    uint32_t value = 0;
    bool isNull() const { return value == 0; }
    bool operator==(const VehicleId&) const = default;
};

/// The driver's controls, held until changed.
struct VehicleInput {
    float throttle = 0.0f; ///< 0..1
    /// 0..1; pressed at a standstill and held, it selects reverse, then drives backwards.
    float brake = 0.0f;
    float steer = 0.0f; ///< -1 (full left) .. 1 (full right)
    bool handBrake = false;
    /// Explicit reverse request: while set, the vehicle brakes to a stop, selects reverse and the
    /// throttle drives backwards.
    bool reverse = false;
};

enum class VehicleEventType : uint8_t {
    GearChanged,    ///< previousGear -> gear
    Impact,         ///< A crash; impulseNs tells how hard.
    BrakingStarted, ///< The service brake began slowing a moving vehicle.
    BrakingStopped,
    ReversingStarted, ///< Reverse gear selected (for the reverse beeper).
    ReversingStopped,
    EngineStarted,
    EngineStopped,
};

struct VehicleEvent {
    VehicleEventType type = VehicleEventType::GearChanged;
    int gear = 0;         ///< Current gear: -1 reverse, 0 neutral, 1.. forward.
    int previousGear = 0; ///< GearChanged only.
    float impulseNs = 0;  ///< Impact only.
};

struct VehicleWheelState {
    PhysicsPose pose; ///< World pose of the wheel (spin and steering included), for drawing.
    bool inContact = false;
    float suspensionLength = 0.0f;
};

struct VehicleState {
    float speedKmh = 0.0f; ///< Along the vehicle's forward axis; negative when rolling backwards.
    float engineRpm = 0.0f;
    int gear = 0; ///< -1 reverse, 0 neutral, 1.. forward.
    bool engineRunning = false;
    bool braking = false;
    bool reversing = false;
    bool handBrake = false;
    float steerAngleDegrees = 0.0f; ///< Positive to the right.
    std::vector<VehicleWheelState> wheels;
};

/// Raycast vehicles on top of a PhysicsWorld: the body gives the chassis, the tuning the wheels,
/// engine, gearbox, brakes and steering. Inputs are applied on every physics step; events collect
/// what happened during the last step (engine start and stop calls show up in the next step).
/// A vehicle whose body is kinematic is frozen with it. Throttle does nothing until startEngine().
class VehicleSim {
public:
    virtual ~VehicleSim() = default;

    /// Turns the body into a vehicle: sets its mass, centre of mass and inertia from the tuning.
    /// Returns a null id (with a logged error) for an unknown or static body or one that already is a
    /// vehicle.
    virtual VehicleId createVehicle(BodyId body, const VehicleTuning& tuning) = 0;
    virtual void destroyVehicle(VehicleId vehicle) = 0;
    virtual bool hasVehicle(VehicleId vehicle) const = 0;
    virtual void setInput(VehicleId vehicle, const VehicleInput& input) = 0;
    virtual void startEngine(VehicleId vehicle) = 0;
    virtual void stopEngine(VehicleId vehicle) = 0;
    virtual VehicleState state(VehicleId vehicle) const = 0;
    /// The state with an empty list of wheels: what is read every frame (speed, gear, engine),
    /// without copying the wheels.
    virtual VehicleState drivingState(VehicleId vehicle) const = 0;
    /// Events of the last step.
    virtual const std::vector<VehicleEvent>& events(VehicleId vehicle) const = 0;
};

} // namespace eng
