/*
 * Connects a passenger's walk to the bus stop's counters. A seat path runs from waypoint 0 outside
 * to its last waypoint at the seat, so the walking direction and the index reached tell boarding
 * from alighting. Each arrival first changes the animation and then counts at the active stop, and
 * that count can be the one that closes the door and hands over to the next stop.
 */
#include "game/bus/passenger_arrival.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "game/bus/parking_controller.h"
#include "game/bus/vehicle_controller.h"

namespace game {

namespace {

// Looks the stop up by tag at each arrival, so a passenger counts for whichever stop is found
// then, not for one it was assigned to.
ParkingController* activeStop(const eng::Engine& engine) {
    eng::GameObject* stop = engine.findWithTag("ParkingLot");
    ParkingController* controller = stop ? stop->getComponent<ParkingController>() : nullptr;
    if (!controller) {
        eng::logWarning(
            "A passenger arrived but no active bus stop (tag \"ParkingLot\") is there to count it");
    }
    return controller;
}

} // namespace

void PassengerArrival::onStart() {
    // A negative number means the passenger does not begin on the bus.
    if (seatAtStart < 0) {
        return;
    }
    eng::GameObject* bus = engine().findWithTag("Player");
    auto* vehicle = bus ? bus->getComponent<VehicleController>() : nullptr;
    eng::WaypointPath* seat = vehicle ? vehicle->takeSeat(seatAtStart) : nullptr;
    auto* mover = getComponent<eng::SplineMover>();
    if (!seat || !mover) {
        eng::logError("Passenger '{}' cannot take seat {} of the player's bus", gameObject().path(),
                      seatAtStart);
        return;
    }
    if (auto* capsule = getComponent<eng::CapsuleCollider>()) {
        capsule->setEnabled(false); // a collider inside the bus would join the bus's body
    }
    mover->stop();
    // Stored although the mover is stopped, because alighting later walks this same path in
    // reverse; ParkingController treats a mover without a path as unable to leave.
    mover->path = &seat->gameObject();
    transform().setParent(&vehicle->riderAnchor()->transform(), true);
    transform().setPosition(seat->waypointPosition(seat->waypointCount() - 1));
    transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* a = gameObject().getComponentInChildren<eng::Animator>(true)) {
        a->setBool("isIdle", false);
        a->setBool("isWalking", false);
        a->setBool("isSitting", true);
        a->play("Sit");
    }
}

void PassengerArrival::onWaypointReached(eng::SplineMover& mover, int index) {
    const eng::WaypointPath* path = mover.pathComponent();
    if (!path) {
        return;
    }
    const int last = path->waypointCount() - 1;
    // On a path of 5 waypoints, index 4 counts as seated when walking forwards and index 0 as
    // outside when walking in reverse; the points between do nothing.
    if (!mover.walkingReversed() && index == last) {
        PassengerSitting();
    } else if (mover.walkingReversed() && index == 0) {
        PassengerIdle();
    }
}

void PassengerArrival::PassengerSitting() {
    if (auto* a = gameObject().getComponentInChildren<eng::Animator>(true)) {
        a->setTrigger("MoveState");
        a->setBool("isSitting", true);
        a->setBool("isWalking", false);
    }
    transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (ParkingController* stop = activeStop(engine())) {
        stop->IncreaseUpCounter();
    }
}

void PassengerArrival::PassengerIdle() {
    if (auto* a = gameObject().getComponentInChildren<eng::Animator>(true)) {
        a->setTrigger("MoveState");
        a->setBool("isIdle", true);
        a->setBool("isWalking", false);
    }
    if (ParkingController* stop = activeStop(engine())) {
        stop->IncreaseDownCounter();
    }
    UnableColliders();
}

void PassengerArrival::UnableColliders() {
    // Turns the capsule on, not off, once colliderDelaySeconds have passed; boarding or onStart
    // had disabled it.
    startRoutine(enableCollidersLater());
}

eng::Routine PassengerArrival::enableCollidersLater() {
    co_await eng::wait(colliderDelaySeconds);
    if (auto* capsule = getComponent<eng::CapsuleCollider>()) {
        capsule->setEnabled(true);
    }
}

void PassengerArrival::describe(eng::TypeBuilder<PassengerArrival>& t) {
    t.name("PassengerArrival").field("colliderDelaySeconds", &PassengerArrival::colliderDelaySeconds);
    t.field("seatAtStart", &PassengerArrival::seatAtStart);
    t.op("PassengerSitting", &PassengerArrival::PassengerSitting);
    t.op("PassengerIdle", &PassengerArrival::PassengerIdle);
    t.op("UnableColliders", &PassengerArrival::UnableColliders);
}

} // namespace game
