/*
 * Turns a table of clip recipes into WAV files, one background job per recipe. The jobs share
 * nothing but the table, which outlives them, and their own copies of the directory name. The
 * folder is created first, and a failure there ends the run before anything is rendered.
 */
#include "clip_set.h"

#include "effects.h"
#include "music.h"

#include "engine/core/log.h"

#include <filesystem>
#include <future>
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
        {"bus_horn.wav", false, &busHorn},
        {"bus_indicator.wav", true, &busIndicator},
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
    // Each clip has its own random source, so rendering them side by side gives the same bytes.
    std::vector<std::future<bool>> jobs;
    // The loop variable must stay a reference: the jobs capture it, and it has to name the static
    // table's entry, not a copy that dies with the iteration.
    for (const auto& recipe : clipRecipes()) {
        jobs.push_back(std::async(std::launch::async, [&recipe, directory] {
            const auto path = (std::filesystem::path(directory) / recipe.fileName).string();
            auto clip = recipe.render().toClip(std::filesystem::path(recipe.fileName).stem().string());
            if (!clip || !clip->saveWav(path)) {
                eng::logError("gen_clips: failed to write '{}'", path);
                return false;
            }
            return true;
        }));
    }
    bool ok = true;
    for (auto& job : jobs) {
        // get() stands left of && so that it runs for each job; the other way round, one failure
        // would skip the remaining results and any exceptions they hold.
        ok = job.get() && ok;
    }
    return ok;
}

} // namespace genclips
