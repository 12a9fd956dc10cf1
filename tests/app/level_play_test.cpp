/*
 * Drives the real program through console scripts and judges it by the exit code and the JSON
 * lines it prints. One test plays a scenario through a level and reads the results, the other
 * feeds in one bad command at a time and expects an error that names the cause. firstOf returns
 * pointers into the collected lines, so that vector must stay alive and unchanged while they are
 * in use.
 */
#include "scenario_run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using scenario_run::firstOf;
using scenario_run::runScenario;

namespace {

TEST(LevelPlay, ConsoleDrivesLevelZeroToItsEnd) {
    int exitCode = 0;
    const auto lines = runScenario(BUSGAME_SOURCE_DIR "/tests/scenarios/level0_drive.txt", exitCode);
    ASSERT_EQ(exitCode, 0);
    const json* bus = firstOf(lines, "get", "Bus");
    ASSERT_TRUE(bus);
    const float z = (*bus)["position"][2].get<float>();
    EXPECT_NEAR(z, 90.0f, 5.0f) << "the bus stands inside the stop";
    const json* cam = firstOf(lines, "get", "Bus/ParkingCam");
    ASSERT_TRUE(cam);
    EXPECT_TRUE((*cam)["active"].get<bool>()) << "the exchange is seen through the parking camera";
    const json* complete = firstOf(lines, "get", "HUD/Dialogs/Complete");
    ASSERT_TRUE(complete);
    EXPECT_TRUE((*complete)["active"].get<bool>());
    const json* prefs = firstOf(lines, "prefs");
    ASSERT_TRUE(prefs);
    // Four coins of 20 on the way and 500 for finishing the newest level.
    EXPECT_EQ((*prefs)["values"]["COINS_IN_HAND"], 2500 + 4 * 20 + 500);
    // A fresh data folder starts this key at 1, so finishing the first level raises it by one.
    EXPECT_EQ((*prefs)["values"]["UNLOCK_VEHICLE"], 2);
    const json* state = firstOf(lines, "state");
    ASSERT_TRUE(state);
    EXPECT_FALSE((*state)["values"]["Timer"].get<bool>()) << "completing stops the countdown";
    std::vector<std::string> scenes;
    for (const json& j : lines) {
        if (j.value("type", "") == "event" && j.value("event", "") == "scene") {
            scenes.push_back(j["name"]);
        }
    }
    // Home goes through the loading screen to the start-up scene, which forwards to the menu once the
    // advertisement shown on the way is closed.
    ASSERT_GE(scenes.size(), 2u);
    // The size check above has to abort the test: with a single entry, size() - 2 would wrap round
    // to a huge index.
    EXPECT_EQ(scenes[scenes.size() - 2], "Loading");
    EXPECT_EQ(scenes.back(), "StartUp");
}

TEST(LevelPlay, DriveRefusesBadInputAndAMissingBus) {
    struct Case {
        const char* line;
        const char* error;
    };
    // The first four lines fail on their arguments. The last has both values in range, so its
    // error can come only from the absent bus.
    const Case cases[] = {{"drive 2 0", "THROTTLE"},
                          {"drive 1 -1.5", "STEER"},
                          {"drive 1 0 x", "BRAKE"},
                          {"drive 1", "usage"},
                          {"drive 0.5 0", "no bus"}};
    const fs::path script =
        fs::temp_directory_path() / ("busgame-drive-" + std::to_string(::getpid()) + ".txt");
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the command is on disk
        // before the program starts, and each case replaces the one before.
        std::ofstream(script) << c.line << "\n";
        int exitCode = 0;
        const auto lines = runScenario(script.string(), exitCode);
        EXPECT_NE(exitCode, 0) << c.line;
        const json* error = firstOf(lines, "error");
        ASSERT_TRUE(error) << c.line;
        EXPECT_NE((*error)["text"].get<std::string>().find(c.error), std::string::npos) << (*error)["text"];
    }
    fs::remove(script);
}

} // namespace
