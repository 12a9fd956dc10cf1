#pragma once
#include "engine/core/color.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// One of the buses a player can choose: the name the showroom shows and the body colour the
/// showroom and the level paint it in.
struct BusModel {
    std::string_view name;
    eng::Color32 bodyColor;
};

/// The buses in bus-number order (`GameContants::currentVehicle`, the prices and the ownership
/// flags use the same numbers). The menu and the level both read this one table, so the bus bought
/// is the bus driven.
inline constexpr std::array<BusModel, 4> kBusModels = {{
    {"CITY CLASSIC", {242, 183, 5, 255}},
    {"RED EXPRESS", {215, 38, 61, 255}},
    {"OCEAN LINER", {31, 123, 216, 255}},
    {"GREEN COACH", {43, 168, 74, 255}},
}};

std::vector<std::string> busNames();
std::vector<eng::Color32> busBodyColors();

} // namespace game
