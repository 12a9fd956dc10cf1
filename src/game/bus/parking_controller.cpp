/*
 * Runs one bus stop from the bus's arrival to the handover to the next stop. The trigger callbacks
 * count vehicle colliders and physics steps until completeStay shuts the zone and, if there are
 * passengers, two routines run side by side for boarding and alighting. The routines send
 * passengers off without waiting for them to arrive: PassengerArrival counts them at the end of
 * the walk, while the routines count those who cannot walk. Both counters must match their lists
 * before the counting calls CloseDoor, so whichever side finishes last triggers it.
 */
#include "game/bus/parking_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mini_map_marker.h"
#include "game/bus/hud_link.h"
#include "game/bus/vehicle_controller.h"

#include <algorithm>

namespace game {

namespace {

constexpr const char* kVehicleTag = "Vehicle";
constexpr float kLevelCompleteDelaySeconds = 5.0f;
constexpr float kMaxPassengerGapSeconds = 2.5f;
constexpr int kCollidersNeeded = 4; // more than three "Vehicle" colliders inside start the timer

eng::Animator* animatorOf(eng::GameObject& passenger) {
    return passenger.getComponentInChildren<eng::Animator>(true);
}

// Forces no longer move a kinematic body, so the bus is not pushed about during the exchange. Both
// routines repeat this after their first wait.
void freeze(eng::GameObject& busRoot) {
    if (auto* body = busRoot.getComponent<eng::Rigidbody>()) {
        body->setKinematic(true);
    }
}

} // namespace

void ParkingController::onStart() {
    mHUD = hud_link::findHud(engine());
}

eng::GameObject* ParkingController::hud() {
    // Looks the HUD up again while the stored reference is empty, so one that appears after
    // onStart is still found. The result can be null, which hud_link::call accepts.
    if (!mHUD) {
        mHUD = hud_link::findHud(engine());
    }
    return mHUD.get();
}

void ParkingController::onTriggerEnter(eng::Collider& other) {
    if (m_stayCompleted || !other.gameObject().compareTag(kVehicleTag)) {
        return;
    }
    ++triggerCounter;
    // Depends on child order: the marker has to be the third child.
    if (eng::GameObject* touchMarker = gameObject().child(2)) {
        touchMarker->setActive(false);
    }
    // The fourth collider starts the timer and a fifth resets it. Dropping from five to four lets
    // it run on; dropping from four to three stops it.
    if (triggerCounter >= kCollidersNeeded) {
        // Every further collider entering restarts the stay from nothing.
        currentStayTime = 0.0f;
        m_stayTicks = 0;
        isVehicleStayInParking = true;
    }
}

void ParkingController::onTriggerExit(eng::Collider& other) {
    if (m_stayCompleted || !other.gameObject().compareTag(kVehicleTag)) {
        return;
    }
    --triggerCounter;
    if (triggerCounter < kCollidersNeeded) {
        isVehicleStayInParking = false;
        // The HUD is told zero here, but currentStayTime itself keeps its value until the timer
        // restarts.
        hud_link::call(hud(), "FilledParkingSprite", {0.0f, timeRequiredForParkingStay});
    }
}

void ParkingController::onTriggerStay(eng::Collider& other) {
    if (m_stayCompleted || !isVehicleStayInParking || !other.gameObject().compareTag(kVehicleTag)) {
        return;
    }
    // Every collider inside reports each step; the stay is physics time, so it grows once per step.
    const int64_t tick = engine().time().physicsTicks();
    if (tick == m_lastStayTick) {
        return;
    }
    m_lastStayTick = tick;
    ++m_stayTicks;
    // Multiplying the step count avoids the rounding error that adding a small float each step
    // would build up. With a 0.02 s step and the default 5 s, step 250 gives 5.0 and completes the
    // stay.
    currentStayTime = static_cast<float>(static_cast<double>(m_stayTicks) * engine().time().fixedDeltaTime());
    hud_link::call(hud(), "FilledParkingSprite", {currentStayTime, timeRequiredForParkingStay});
    if (currentStayTime >= timeRequiredForParkingStay) {
        completeStay(other.gameObject());
    }
}

void ParkingController::completeStay(eng::GameObject& reportingCollider) {
    isVehicleStayInParking = false;
    // Set before the zones go, so trigger callbacks caused by shutting them return at once and
    // leave triggerCounter as it is.
    m_stayCompleted = true;
    if (auto* marker = getComponent<eng::MiniMapMarker>()) {
        marker->remove();
    }
    hud_link::call(hud(), "showDoorOpenBTN");
    for (eng::BoxCollider* zone : gameObject().getComponents<eng::BoxCollider>()) {
        zone->setEnabled(false); // out of the world at once, so this step reports no more
        engine().destroy(zone);
    }
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        gameObject().child(i)->setActive(false);
    }
    StartPassengerWalkingIntoTheVehicle(&reportingCollider);
}

void ParkingController::StartPassengerWalkingIntoTheVehicle(eng::GameObject* bus) {
    eng::GameObject* root = bus && bus->parent() ? bus->parent()->parent() : nullptr;
    VehicleController* vehicle = root ? root->getComponent<VehicleController>() : nullptr;
    if (!vehicle) {
        eng::logWarning("Vehicle Controller Not Found");
        return;
    }
    // With nobody to exchange, the stop hands over at once, without freezing the bus or starting a
    // routine.
    if (passengersUp.empty() && passengersDown.empty()) {
        if (!nextParkingLot) {
            hud_link::call(hud(), "showLevelCompleteDialogWithDelay", {kLevelCompleteDelaySeconds});
            return;
        }
        nextParkingLot->setActive(true);
        gameObject().setActive(false);
        CloseDoor();
        return;
    }
    freeze(*root);
    // Both start even if one list is empty; that routine ends after its short wait, and its count
    // of 0 already equals its list size.
    startRoutine(StartPassengerGoingInsideTheVehicle(vehicle, eng::ObjectRef(bus)));
    startRoutine(StartPassengerGoingOutsideTheVehicle(vehicle));
}

eng::Routine ParkingController::StartPassengerGoingInsideTheVehicle(eng::Ref<VehicleController> vehicle,
                                                                    eng::ObjectRef bus) {
    co_await eng::wait(0.0001);
    if (passengersUp.empty()) {
        co_return;
    }
    if (!vehicle || !bus) {
        eng::logWarning("Bus stop '{}': the bus went away before boarding", gameObject().path());
        co_return;
    }
    freeze(vehicle->gameObject());
    for (const eng::ObjectRef& ref : passengersUp) {
        if (eng::GameObject* p = ref.get(); p && animatorOf(*p)) {
            eng::Animator* a = animatorOf(*p);
            a->setBool("isIdle", false);
            a->setTrigger("MoveState");
            a->setBool("isWalking", true);
        }
    }
    // A copy, because the loop is suspended between passengers and a change to passengersUp
    // meanwhile could invalidate its iterators.
    const std::vector<eng::ObjectRef> boarding = passengersUp;
    for (const eng::ObjectRef& ref : boarding) {
        eng::GameObject* p = ref.get();
        if (!vehicle || !bus) {
            co_return;
        }
        eng::WaypointPath* seatPath = p ? vehicle->getInSideTheVehiclePath() : nullptr;
        if (!p || !seatPath) {
            // A passenger who is gone, or who finds every seat taken, stays behind and counts as done.
            if (p) {
                if (eng::Animator* a = animatorOf(*p)) {
                    a->setBool("isWalking", false);
                    a->setBool("isIdle", true);
                    a->setTrigger("MoveState");
                }
                // Has to come before the count: the last count runs faceForwardSeated, which skips
                // the passengers listed here.
                m_leftAtStop.push_back(ref);
            }
            IncreaseUpCounter();
            // The count may have been the last one and switched this stop off through CloseDoor;
            // the loop then ends.
            if (!gameObject().activeInHierarchy()) {
                co_return;
            }
            continue;
        }
        p->transform().setParent(&bus->transform(), true);
        auto* mover = p->getComponent<eng::SplineMover>();
        if (!mover) {
            eng::logError("Passenger '{}' has no SplineMover and cannot board", p->path());
            IncreaseUpCounter();
            if (!gameObject().activeInHierarchy()) {
                co_return;
            }
            continue;
        }
        mover->reverse = false;
        mover->setPath(seatPath);
        if (auto* capsule = p->getComponent<eng::CapsuleCollider>()) {
            capsule->setEnabled(false);
        }
        mover->setEnabled(true);
        if (eng::Animator* a = animatorOf(*p)) {
            a->setBool("isWalking", true);
            a->setTrigger("MoveState");
            a->setBool("isIdle", false);
        }
        // With three passengers who all walk, the third sets off at most about 5 s after the
        // first: two gaps of up to 2.5 s.
        co_await eng::wait(engine().random().floatRange(0.0f, kMaxPassengerGapSeconds));
    }
}

eng::Routine ParkingController::StartPassengerGoingOutsideTheVehicle(eng::Ref<VehicleController> vehicle) {
    co_await eng::wait(0.0001);
    if (passengersDown.empty()) {
        co_return;
    }
    if (!vehicle) {
        eng::logWarning("Bus stop '{}': the bus went away before alighting", gameObject().path());
        co_return;
    }
    freeze(vehicle->gameObject());
    const std::vector<eng::ObjectRef> alighting = passengersDown;
    for (const eng::ObjectRef& ref : alighting) {
        eng::GameObject* p = ref.get();
        auto* mover = p ? p->getComponent<eng::SplineMover>() : nullptr;
        if (!vehicle) {
            co_return;
        }
        // The way out is the path the mover already holds, from boarding or from
        // PassengerArrival::onStart, walked backwards. Without one the passenger cannot arrive, so
        // it is counted here to keep the stop from waiting for it.
        if (!mover || !mover->pathComponent()) {
            if (p) {
                eng::logError("Passenger '{}' has no seat path to leave by", p->path());
            }
            IncreaseDownCounter();
            if (!gameObject().activeInHierarchy()) {
                co_return;
            }
            continue;
        }
        // The parent of the bus root, so the passenger no longer moves along with the bus.
        eng::GameObject* outside = vehicle->gameObject().parent();
        p->transform().setParent(outside ? &outside->transform() : nullptr, true);
        mover->reverse = true;
        mover->setEnabled(true);
        mover->startMove();
        if (eng::Animator* a = animatorOf(*p)) {
            a->setBool("isWalking", true);
            a->setTrigger("MoveState");
            a->setBool("isSitting", false);
        }
        co_await eng::wait(engine().random().floatRange(0.0f, kMaxPassengerGapSeconds));
    }
}

bool ParkingController::exchangeDone() const {
    // Equality needs each passenger to be counted exactly once; a counter past its list size would
    // not match again.
    return upCounter == static_cast<int>(passengersUp.size()) &&
           downCounter == static_cast<int>(passengersDown.size());
}

void ParkingController::faceForwardSeated() {
    for (const eng::ObjectRef& ref : passengersUp) {
        eng::GameObject* p = ref.get();
        if (p && std::find(m_leftAtStop.begin(), m_leftAtStop.end(), ref) == m_leftAtStop.end()) {
            p->transform().setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
    }
}

void ParkingController::IncreaseUpCounter() {
    ++upCounter;
    if (upCounter == static_cast<int>(passengersUp.size())) {
        faceForwardSeated();
        if (exchangeDone()) {
            CloseDoor();
        }
    }
}

void ParkingController::IncreaseDownCounter() {
    ++downCounter;
    // With 2 boarding and 1 alighting, counts of 2 and 0 leave the door open; the alighting
    // passenger then makes it 2 and 1, which closes it from here.
    if (downCounter == static_cast<int>(passengersDown.size()) && exchangeDone()) {
        CloseDoor();
    }
}

void ParkingController::CloseDoor() {
    hud_link::call(hud(), "showDoorCloseBTN");
    // The last stop stays active; any other activates the next stop before switching itself off.
    if (!nextParkingLot) {
        hud_link::call(hud(), "showLevelCompleteDialogWithDelay", {kLevelCompleteDelaySeconds});
        return;
    }
    nextParkingLot->setActive(true);
    gameObject().setActive(false);
}

void ParkingController::describe(eng::TypeBuilder<ParkingController>& t) {
    // These strings are the names by which members are looked up, so changing one breaks whatever
    // uses it. The m_ members are not registered.
    t.name("ParkingController").field("nextParkingLot", &ParkingController::nextParkingLot);
    t.field("passengersUp", &ParkingController::passengersUp);
    t.field("passengersDown", &ParkingController::passengersDown);
    t.field("timeRequiredForParkingStay", &ParkingController::timeRequiredForParkingStay);
    t.field("triggerCounter", &ParkingController::triggerCounter);
    t.field("upCounter", &ParkingController::upCounter).field("downCounter", &ParkingController::downCounter);
    t.field("isVehicleStayInParking", &ParkingController::isVehicleStayInParking);
    t.field("currentStayTime", &ParkingController::currentStayTime).field("mHUD", &ParkingController::mHUD);
    t.op("StartPassengerWalkingIntoTheVehicle", &ParkingController::StartPassengerWalkingIntoTheVehicle);
    t.op("IncreaseUpCounter", &ParkingController::IncreaseUpCounter);
    t.op("IncreaseDownCounter", &ParkingController::IncreaseDownCounter);
    t.op("CloseDoor", &ParkingController::CloseDoor);
    t.op("stayCompleted", &ParkingController::stayCompleted);
}

} // namespace game
