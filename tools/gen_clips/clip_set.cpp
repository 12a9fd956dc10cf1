#include "clip_set.h"

#include "effects.h"
#include "music.h"

#include "engine/core/log.h"

#include <filesystem>
#include <system_error>

namespace genclips {

const std::vector<ClipRecipe>& clipRecipes() {
    static const std::vector<ClipRecipe> recipes = {
        {"menu_music.wav", true, &menuMusic},
        {"gameplay_music.wav", true, &gameplayMusic},
        {"button_click.wav", false, &buttonClick},
        {"level_failed.wav", false, &levelFailed},
        {"level_complete.wav", false, &levelComplete},
        {"door_open.wav", false, &doorOpen},
        {"door_close.wav", false, &doorClose},
        {"coin.wav", false, &coin},
        {"checkpoint.wav", false, &checkpoint},
        {"bus_engine.wav", true, &busEngine},
        {"bus_brake.wav", false, &busBrake},
        {"bus_reverse_beep.wav", true, &busReverseBeep},
        {"bus_gear.wav", false, &busGear},
        {"bus_turbo.wav", false, &busTurbo},
        {"bus_crash.wav", false, &busCrash},
    };
    return recipes;
}

bool generateAll(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        eng::logError("gen_clips: cannot create '{}': {}", directory, ec.message());
        return false;
    }
    bool ok = true;
    for (const auto& recipe : clipRecipes()) {
        const auto path = (std::filesystem::path(directory) / recipe.fileName).string();
        const auto stem = std::filesystem::path(recipe.fileName).stem().string();
        auto clip = recipe.render().toClip(stem);
        if (!clip || !clip->saveWav(path)) {
            eng::logError("gen_clips: failed to write '{}'", path);
            ok = false;
        }
    }
    return ok;
}

} // namespace genclips
