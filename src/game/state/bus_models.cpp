/*
 * Copies the names and the colours out of kBusModels into new vectors, both in table order, so the
 * same index means the same bus in each.
 */
#include "game/state/bus_models.h"

#include "game/state/game_contants.h"

namespace game {

// A bus added to the table without raising kVehicleCount stops the build here.
static_assert(kBusModels.size() == GameContants::kVehicleCount, "one model per selectable bus");

std::vector<std::string> busNames() {
    std::vector<std::string> names;
    for (const BusModel& bus : kBusModels) {
        names.emplace_back(bus.name);
    }
    return names;
}

std::vector<eng::Color32> busBodyColors() {
    std::vector<eng::Color32> colors;
    for (const BusModel& bus : kBusModels) {
        colors.push_back(bus.bodyColor);
    }
    return colors;
}

} // namespace game
