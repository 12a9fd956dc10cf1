#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/spline_mover.h"
#include "game/traffic/road_hazards.h"

#include <vector>

namespace game {

/// A traffic vehicle that drives a waypoint path with its SplineMover and stops for the player's bus
/// and for other traffic vehicles that come into its trigger zone. Standing, its wheels stand still;
/// it sets off again 5 to 15 s after the blocker has left, and when another traffic vehicle has kept
/// it standing for 5 s it is put back at its path's start and drives on. Behind the bus it waits as
/// long as the bus stays; standing in front of the bus while the bus stands too (the bus waits on it,
/// and it often on the bus) it gives way after a few seconds: it goes on from the far side of its
/// path, out of sight. Whatever the stop rule says, it never drives its hull into the bus: it holds
/// while the bus is right in front of it, and held so for a few seconds it gives way the same way.
///
/// Only reports about its own trigger zone count: a report whose other collider is itself a trigger
/// is about one of this vehicle's solid colliders inside somebody else's zone.
class VehicleWithPathMover : public eng::Component {
public:
    static constexpr float kSpeed = 15.0f;
    static constexpr float kResetAfterSeconds = 5.0f;
    static constexpr double kRestartMinSeconds = 5.0;
    static constexpr double kRestartMaxSeconds = 15.0;

    /// The wheels, each with an Animator that turns it.
    std::vector<eng::ObjectRef> wheels;
    /// The vehicle's spline mover, found at start.
    eng::Ref<eng::SplineMover> mPathMover;
    /// The vehicle stands because something is in its zone.
    bool isVehicleStopped = false;
    /// How long a traffic vehicle has kept it standing, seconds.
    float stayTime = 0.0f;

    void onStart() override;
    void onDisabled() override;
    /// Gives way to the bus when it has stood in front of the standing bus for a few seconds; never
    /// drives its hull into the bus (it holds while the bus is right in front of it).
    void onPhysicsStep() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    /// Turns the wheels' animators on or off.
    void WheelsMovements(bool on);
    /// Starts the restart routine: 5 to 15 s later the vehicle drives on unless it was stopped again
    /// meanwhile. While one is pending a further request adds none.
    void VehicleStartAgain();
    /// Puts the vehicle at its path's start waypoint and drives on.
    void ResetVehicleAgain();
    /// A restart routine is waiting.
    bool restartPending() const { return m_restartPending; }

    static bool isBlocking(const eng::Collider& other);
    static void describe(eng::TypeBuilder<VehicleWithPathMover>& t);

private:
    eng::Routine restartLater();
    eng::SplineMover* mover();
    void placeAtStart();
    /// Finds RoadHazards of the scene and its own hull once; false without either.
    bool lookUpHazards();
    /// Its hull's footprint on the ground.
    RoadHazards::Hazard footprint() const;
    /// Its hull stands in front of the standing bus.
    bool inFrontOfStandingBus();
    /// Walking on, its hull would run into the bus within a moment.
    bool aboutToHitTheBus();
    /// Holds the mover while the bus is right in front of it and lets it go on once the way is clear.
    void keepOffTheBus(eng::SplineMover& m);
    /// Goes on at once from the waypoint of its path farthest from the bus.
    void giveWayToTheBus();

    bool m_restartPending = false;
    bool m_warnedNoMover = false;
    StandoffClock m_standoff;
    eng::Ref<RoadHazards> m_hazards;
    eng::ObjectRef m_hull;
    mutable CachedComponent<eng::BoxCollider> m_hullBox;
    bool m_hazardsLooked = false;
    /// The mover stands because the bus was right in front of it (not by the stop rule).
    bool m_heldForBus = false;
};

} // namespace game
