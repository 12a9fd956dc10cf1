// Values read from the preferences store: any keys with any whole-number or text values (a damaged or
// edited save) are brought into their meaning as the program does when the store opens (a second
// pass must find nothing left to correct), then loaded as the game's first main menu loads them, and
// the menu runs a few frames on them. Input: a JSON object {"KEY": value, ...}; numbers are stored
// as whole numbers when they fit one, texts as texts, other values are left out (the store holds
// nothing else).
#include "fuzz_game.h"

#include "engine/core/json_number.h"
#include "game/state/game_contants.h"
#include "game/state/saved_value_rules.h"

#include <cstdlib>

namespace {
constexpr int kMenuFrames = 3;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    std::optional<nlohmann::json> values = fuzz::parseJson(data, size);
    if (!values || !values->is_object()) {
        return 0;
    }
    eng::MemoryPreferences prefs;
    for (const auto& [key, value] : values->items()) {
        if (auto i = value.is_number_integer() ? eng::json_number::as<int>(value) : std::nullopt) {
            prefs.setInt(key, *i);
        } else if (value.is_string()) {
            prefs.setString(key, value.get<std::string>());
        }
    }
    game::conformSavedValues(prefs);
    if (game::conformSavedValues(prefs) != 0) {
        std::abort(); // corrected values must hold their rules
    }
    game::GameContants::resetToProcessStart();
    {
        fuzz::GameWorld world(prefs);
        if (world.buildTableRead && world.scenes->loadSceneNow("MainMenu")) {
            for (int i = 0; i < kMenuFrames; ++i) {
                world.engine.runFrame(1.0 / 60.0);
            }
        }
    }
    game::GameContants::toJson();
    for (int bus = -1; bus <= game::GameContants::kVehicleCount; ++bus) {
        game::GameContants::vehiclePrice(bus);
    }
    game::GameContants::resetToProcessStart();
    return 0;
}
