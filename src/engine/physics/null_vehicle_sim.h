#pragma once
#include "engine/physics/vehicle_sim.h"

#include <map>

namespace eng {

/// VehicleSim for runs without physics (with NullPhysicsWorld): vehicles keep their inputs and engine
/// flag, stand still in neutral and report no events.
class NullVehicleSim final : public VehicleSim {
public:
    VehicleId createVehicle(BodyId body, const VehicleTuning& tuning) override;
    void destroyVehicle(VehicleId vehicle) override { m_vehicles.erase(vehicle.value); }
    bool hasVehicle(VehicleId vehicle) const override { return m_vehicles.count(vehicle.value) != 0; }
    void setInput(VehicleId vehicle, const VehicleInput& input) override;
    void startEngine(VehicleId vehicle) override;
    void stopEngine(VehicleId vehicle) override;
    VehicleState state(VehicleId vehicle) const override;
    VehicleState drivingState(VehicleId vehicle) const override;
    const std::vector<VehicleEvent>& events(VehicleId vehicle) const override { return m_noEvents; }

private:
    struct Vehicle {
        VehicleInput input;
        bool engineRunning = false;
        float idleRpm = 0.0f;
        size_t wheelCount = 0;
    };
    std::map<uint32_t, Vehicle> m_vehicles;
    uint32_t m_nextId = 1;
    std::vector<VehicleEvent> m_noEvents;
};

} // namespace eng
