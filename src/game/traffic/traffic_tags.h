#pragma once

namespace game {

/// Tags the traffic reads, compared exactly.
struct TrafficTags {
    /// The root of the player's bus.
    static constexpr const char* kPlayerRoot = "Player";
    /// The colliders of the player's bus that triggers look at.
    static constexpr const char* kPlayerVehicle = "Vehicle";
    /// The solid colliders of traffic vehicles.
    static constexpr const char* kVehicleTraffic = "VehicleTraffic";
    /// The root of a pedestrian of the pool.
    static constexpr const char* kPedestrian = "Pedestrian";
};

} // namespace game
