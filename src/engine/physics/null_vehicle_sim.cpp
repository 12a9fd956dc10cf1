/*
 * Keeps a small record per vehicle and builds its reported state from that on request, with no
 * stepping. Calls with an unknown id change nothing and report a default state.
 */
#include "engine/physics/null_vehicle_sim.h"

namespace eng {

VehicleId NullVehicleSim::createVehicle(BodyId body, const VehicleTuning& tuning) {
    // Only a null id is refused; the body is not looked up in any world.
    if (body.isNull()) {
        return {};
    }
    VehicleId id{m_nextId++};
    m_vehicles[id.value] = Vehicle{{}, false, tuning.idleRpm, tuning.wheels.size()};
    return id;
}

void NullVehicleSim::setInput(VehicleId id, const VehicleInput& input) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second.input = input;
    }
}

void NullVehicleSim::startEngine(VehicleId id) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second.engineRunning = true;
    }
}

void NullVehicleSim::stopEngine(VehicleId id) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second.engineRunning = false;
    }
}

VehicleState NullVehicleSim::drivingState(VehicleId id) const {
    VehicleState s;
    auto it = m_vehicles.find(id.value);
    if (it == m_vehicles.end()) {
        return s;
    }
    s.engineRunning = it->second.engineRunning;
    // With an idle speed of 800, a running engine reports 800 and a stopped one 0, whatever the
    // throttle.
    s.engineRpm = s.engineRunning ? it->second.idleRpm : 0.0f;
    s.handBrake = it->second.input.handBrake;
    return s;
}

VehicleState NullVehicleSim::state(VehicleId id) const {
    VehicleState s = drivingState(id);
    // Adds default wheel entries, as many as the tuning listed.
    if (auto it = m_vehicles.find(id.value); it != m_vehicles.end()) {
        s.wheels.resize(it->second.wheelCount);
    }
    return s;
}

} // namespace eng
