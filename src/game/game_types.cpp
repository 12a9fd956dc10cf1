#include "game/game_types.h"

#include "engine/core/registry.h"
#include "game/bus/bus_door_checking.h"
#include "game/bus/enter_exit_handler.h"
#include "game/bus/foot_path_rider.h"
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/playercontroller.h"
#include "game/bus/vehicle_controller.h"
#include "game/state/loading.h"
#include "game/state/loading_indicator.h"
#include "game/state/sound_manager.h"
#include "game/state/zorv_application.h"
#include "game/state/zorv_start_loading.h"

namespace game {

void registerGameTypes(eng::Registry& registry) {
    registry.add<SoundManager>();
    // Bus, stops and passengers.
    registry.add<VehicleController>();
    registry.add<ParkingController>();
    registry.add<PassengerArrival>();
    registry.add<BusDoorChecking>();
    registry.add<EnterExitHandler>();
    registry.add<FootPathRider>();
    registry.add<playercontroller>();
    // Scene flow.
    registry.add<ZorvStartLoading>();
    registry.add<ZorvInGameLoading>();
    registry.add<Loading>();
    registry.add<LoadingIndicator>();
    registry.addStatic("ZorvApplication", "LoadLevel", &ZorvApplication::LoadLevel);
    registry.addStatic("LoadingIndicator", "StartLoadingIndicator", &LoadingIndicator::StartLoadingIndicator);
}

} // namespace game
