#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <cstdint>
#include <vector>

namespace game {

class VehicleController;

/// A bus stop of the level's chain. Once more than three of the bus's "Vehicle" colliders stand in
/// its trigger zone for timeRequiredForParkingStay seconds, the HUD opens the doors, the stop's
/// alighting passengers walk out and its waiting passengers walk in to free seats, and when all have
/// arrived the HUD closes the doors and the next stop of the chain becomes active (or, after the
/// last stop, the level is complete).
///
/// The stay time counts physics time: it grows by one physics step per step while the bus stands
/// inside, however many of its colliders report that step.
class ParkingController final : public eng::Component {
public:
    eng::ObjectRef nextParkingLot;
    std::vector<eng::ObjectRef> passengersUp;
    std::vector<eng::ObjectRef> passengersDown;
    float timeRequiredForParkingStay = 5.0f;
    int triggerCounter = 0;
    int upCounter = 0;
    int downCounter = 0;
    bool isVehicleStayInParking = false;
    float currentStayTime = 0.0f;
    eng::ObjectRef mHUD;

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    /// Starts the exchange; `bus` is the "Vehicle" collider object two levels below the bus root.
    void StartPassengerWalkingIntoTheVehicle(eng::GameObject* bus);
    void IncreaseUpCounter();
    void IncreaseDownCounter();
    void CloseDoor();

    /// The boarding and alighting routines (run on this stop).
    eng::Routine StartPassengerGoingInsideTheVehicle(eng::Ref<VehicleController> vehicle, eng::ObjectRef bus);
    eng::Routine StartPassengerGoingOutsideTheVehicle(eng::Ref<VehicleController> vehicle);

    /// True once the stay has completed; the zone then reports nothing more.
    bool stayCompleted() const { return m_stayCompleted; }

    static void describe(eng::TypeBuilder<ParkingController>& t);

private:
    eng::GameObject* hud();
    void completeStay(eng::GameObject& reportingCollider);
    void faceForwardSeated();
    bool exchangeDone() const;

    bool m_stayCompleted = false;
    int64_t m_lastStayTick = -1;
    int64_t m_stayTicks = 0;                  // physics steps stayed since the timer last (re)started
    std::vector<eng::ObjectRef> m_leftAtStop; // boarding passengers who found no free seat
};

} // namespace game
