/*
 * Runs the whole program once on a fixed scenario and checks, from the JSON lines it returns,
 * which scenes opened, which ads were reported and what was logged. SetUp writes a changed copy of
 * the edition settings into a temporary folder, run() points the program at that copy and at an
 * empty data folder, and the test sorts the lines by event before comparing. Scenes must match in
 * number and order, while ads and log texts need only occur.
 */
#include "scenario_run.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// The program run headless on the ad test screens' scenario, with the edition's settings saying
/// Android (so the banner paths run) and its sandbox answering within the script's waits.
class AdScreensProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; the removal clears what
        // an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("busgame-adscreens-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        json edition = json::parse(std::ifstream(BUSGAME_SOURCE_DIR "/assets/config/edition.json"));
        edition["platform"]["android"] = true;
        for (const char* network : {"admob", "audienceNetwork", "videoAds"}) {
            edition["ads"][network]["fillRate"] = 1.0;
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // run() starts the program.
        std::ofstream(dir / "edition.json") << edition.dump();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<json> run(int& exitCode) {
        return scenario_run::runProgram(
            "--headless --offline --seed 3 --data-dir " + (dir / "data").string() + " --config " +
                (dir / "edition.json").string() +
                " --script " BUSGAME_SOURCE_DIR "/tests/scenarios/ad_test_screens.txt",
            exitCode);
    }
    fs::path dir;
};

TEST_F(AdScreensProgram, EveryTestButtonFiresItsAdAndShareAndRateOpenTheirPages) {
    int exitCode = -1;
    const std::vector<json> lines = run(exitCode);
    ASSERT_EQ(exitCode, 0);
    std::vector<std::string> scenes;
    std::set<std::string> ads;
    std::vector<std::string> logs;
    // Both point into lines, which outlives them and is never changed, so they stay valid after
    // the loop.
    const json* coins = nullptr;
    const json* groundText = nullptr;
    for (const json& j : lines) {
        const std::string event = j.value("event", "");
        if (event == "scene") {
            scenes.push_back(j.value("name", ""));
        } else if (event == "ad") {
            // Builds keys such as "AdMob interstitial shown"; the set drops repeats and order.
            ads.insert(j.value("network", "") + " " + j.value("kind", "") + " " + j.value("what", ""));
        } else if (event == "log") {
            logs.push_back(j.value("text", ""));
        } else if (j.value("type", "") == "get" && !coins) {
            // The first get reply is taken for the coins and the last later one for the ground
            // text, so the scenario must ask for the coins first.
            coins = &j;
        } else if (j.value("type", "") == "get") {
            groundText = &j;
        }
    }
    const std::vector<std::string> expectedScenes = {
        "StartUp",       "MainMenu",          "ZorvInGameLoading", "AdsTestScene", "ZorvInGameLoading",
        "NativeAdScene", "ZorvInGameLoading", "AdsTestScene",      "AdViewScene",  "InterstitialAdScene",
        "MainMenu"};
    EXPECT_EQ(scenes, expectedScenes);
    for (const char* ad :
         {"AdMob interstitial shown", "AudienceNetwork interstitial shown", "VideoAds video shown",
          "VideoAds rewardedVideo shown", "AudienceNetwork rectangle shown", "AudienceNetwork banner shown",
          "AdMob nativeAd loaded"}) {
        EXPECT_TRUE(ads.count(ad)) << ad;
    }
    auto logged = [&](const std::string& part) {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Share Via: \"City Bus Driver\""));
    EXPECT_TRUE(
        logged("Open URL: mailto:?subject=City%20Bus%20Driver&body=https%3A%2F%2Fplay.google.com%2Fstore"
               "%2Fapps%2Fdetails%3Fid%3Dcom.zorvgames.citybus.driving"));
    EXPECT_TRUE(logged("No store app opens market://details?id=com.zorvgames.citybus.driving"));
    EXPECT_TRUE(
        logged("Open URL: https://play.google.com/store/apps/details?id=com.zorvgames.citybus.driving"));
    ASSERT_TRUE(coins);
    // The quotes are part of the search: "1000" must be a whole string in the reply, so 10000 or a
    // bare number does not match.
    EXPECT_NE(coins->dump().find("\"1000\""), std::string::npos)
        << "the finished rewarded video, shown at once";
    ASSERT_TRUE(groundText) << "the native ad's text was painted on the ground";
}

} // namespace
