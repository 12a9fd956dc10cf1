#pragma once
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "game/game_types.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

/// What every fuzz target shares: the program's registry of component types, the shipped assets, a
/// quiet log, and the input read the way the game reads a data file.
namespace fuzz {

/// Every engine and game component type, as the program registers them.
inline eng::Registry& registry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        return reg;
    }();
    return r;
}

/// Once per process: the shipped assets as the data folder, and no log output (an input makes
/// thousands of log lines a second; the sanitizers report what matters).
inline void setUp() {
    static const bool done = [] {
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
        eng::Log::setConsoleEnabled(false);
        return true;
    }();
    (void)done;
}

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// The input as JSON, parsed as every reader of a data file parses it (no exceptions); nothing when
/// it is not JSON.
inline std::optional<nlohmann::json> parseJson(const uint8_t* data, size_t size) {
    nlohmann::json j = nlohmann::json::parse(text(data, size), nullptr, false);
    if (j.is_discarded()) {
        return std::nullopt;
    }
    return j;
}

} // namespace fuzz

/// Defined by each target; libFuzzer (or the replay program) calls it once per input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
