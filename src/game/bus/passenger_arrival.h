#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/spline_mover.h"

namespace game {

/// A passenger's reactions to its own walk (it sits beside the SplineMover on the passenger): at
/// the end of a walk in to the seat it sits down and tells the active stop, at the end of a walk
/// back out it stands, tells the stop and gets its capsule collider back five seconds later.
class PassengerArrival final : public eng::Component, public eng::WaypointListener {
public:
    /// Seconds after getting off before the passenger's collider is enabled again.
    float colliderDelaySeconds = 5.0f;
    /// Seat of the player's bus this passenger rides in from the level's start (-1: none). Such a
    /// passenger takes the seat when it starts, sits there, and later gets off along that seat's path.
    int seatAtStart = -1;

    void onStart() override;

    void onWaypointReached(eng::SplineMover& mover, int index) override;

    void PassengerSitting();
    void PassengerIdle();
    /// Enables the capsule collider again after colliderDelaySeconds (a routine on this component).
    void UnableColliders();

    static void describe(eng::TypeBuilder<PassengerArrival>& t);

private:
    eng::Routine enableCollidersLater();
};

} // namespace game
