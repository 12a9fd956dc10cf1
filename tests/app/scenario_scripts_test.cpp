// The automation scripts under tests/scenarios, run on the real program: each must run to its end
// and show what its comments say (level0_drive.txt has its own test in level_play_test.cpp).
#include "scenario_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using nlohmann::json;
using scenario_run::firstOf;
using scenario_run::runScenario;

namespace {

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. The
// lines are returned even after a failure, which means callers still have to check that what they
// look for is there.
std::vector<json> runScript(const std::string& name) {
    int exitCode = -1;
    auto lines = runScenario(BUSGAME_SOURCE_DIR "/tests/scenarios/" + name, exitCode);
    EXPECT_EQ(exitCode, 0) << name;
    const json* error = firstOf(lines, "error");
    EXPECT_EQ(error, nullptr) << name << ": " << (error ? error->dump() : "");
    return lines;
}

// Copies the matching lines in the order they were printed, so an index into the result follows
// the order of the commands in the script. firstOf gives only the first match.
std::vector<json> allOf(const std::vector<json>& lines, const std::string& type) {
    std::vector<json> out;
    for (const json& j : lines) {
        if (j.value("type", "") == type) {
            out.push_back(j);
        }
    }
    return out;
}

/// The "text" field of the first component of a `get` line that has one.
std::string textOf(const json& get) {
    // A line without components yields an empty array here, so the loop is skipped and the empty
    // text below is returned.
    for (const json& c : get.value("components", json::array())) {
        if (c.contains("fields") && c["fields"].contains("text")) {
            return c["fields"]["text"].get<std::string>();
        }
    }
    return "";
}

TEST(ScenarioScripts, MenuFirstStartSavesTheStartingKeys) {
    const auto lines = runScript("menu_first_start.txt");
    const json* prefs = firstOf(lines, "prefs");
    ASSERT_TRUE(prefs);
    const json& v = (*prefs)["values"];
    // The fallback of -1 is a value none of these keys should have. It matters most for the locked
    // vehicles below, where a missing key must not pass for a saved 0.
    EXPECT_EQ(v.value("UNLOCK_VEHICLE", -1), 1);
    EXPECT_EQ(v.value("Vehicles", -1), 1);
    EXPECT_EQ(v.value("UnlockedVehiclesStatus_0", -1), 1);
    for (const char* key :
         {"UnlockedVehiclesStatus_1", "UnlockedVehiclesStatus_2", "UnlockedVehiclesStatus_3"}) {
        EXPECT_EQ(v.value(key, -1), 0) << key;
    }
    // The starting coins are shown but not stored: the key is absent from the preferences while
    // the label already reads 2500.
    EXPECT_FALSE(v.contains("COINS_IN_HAND"));
    const json* label = firstOf(lines, "get", "Menu/Canvas/CoinsBar/Coins");
    ASSERT_TRUE(label);
    EXPECT_EQ(textOf(*label), "2500");
}

TEST(ScenarioScripts, MenuBuyBusSpendsTheCoinsAndStartsTheLevelWithIt) {
    const auto lines = runScript("menu_buy_bus.txt");
    const auto states = allOf(lines, "state");
    ASSERT_EQ(states.size(), 2u);
    // The balance is checked twice, here in the running game and below in the saved preferences,
    // so a purchase that was not saved would be noticed.
    EXPECT_EQ(states[0]["values"]["coinsInHand"], 500);
    const json* prefs = firstOf(lines, "prefs");
    ASSERT_TRUE(prefs);
    EXPECT_EQ((*prefs)["values"].value("COINS_IN_HAND", -1), 500);
    EXPECT_EQ((*prefs)["values"].value("UnlockedVehiclesStatus_1", -1), 1);
    EXPECT_EQ(states[1]["values"]["currentScene"], 1);
    const json* scene = firstOf(lines, "scene");
    ASSERT_TRUE(scene);
    EXPECT_EQ((*scene)["name"], "Loading");
}

TEST(ScenarioScripts, MenuBackKeysStepBackPanelByPanel) {
    const auto lines = runScript("menu_back_keys.txt");
    const auto gets = allOf(lines, "get");
    // Has to abort on a wrong count, because the loop below reads gets by the index of the
    // expected list.
    ASSERT_EQ(gets.size(), 5u);
    // The order carries the meaning: the settings panel appears twice, first open and then closed
    // by the back key, and each later entry is the panel that should be showing at that step.
    const std::vector<std::pair<std::string, bool>> expected = {{"Menu/Canvas/SettingsPanel", true},
                                                                {"Menu/Canvas/SettingsPanel", false},
                                                                {"Menu/Canvas/VehicleSelectionPanel", true},
                                                                {"Menu/Canvas/LevelSelectionPanel", true},
                                                                {"Menu/Canvas/MainMenuPanel", true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gets[i]["path"], expected[i].first) << i;
        EXPECT_EQ(gets[i]["active"], expected[i].second) << i;
    }
}

TEST(ScenarioScripts, AdsCyclesShowEachNetworkAndTheRewardPays) {
    const auto lines = runScript("ads_cycles.txt");
    std::vector<std::string> shown;
    for (const json& j : lines) {
        if (j.value("event", "") == "ad" && j.value("what", "") == "shown") {
            // Each advertisement becomes one string of network and kind, such as "AdMob
            // interstitial".
            shown.push_back(j["network"].get<std::string>() + " " + j["kind"].get<std::string>());
        }
    }
    // Comparing the whole list catches a missing or an extra advertisement and also two networks
    // in the wrong order.
    EXPECT_EQ(shown, (std::vector<std::string>{"AdMob interstitial", "AudienceNetwork interstitial",
                                               "VideoAds rewardedVideo"}));
    const json* prefs = firstOf(lines, "prefs");
    ASSERT_TRUE(prefs);
    EXPECT_EQ((*prefs)["values"].value("AdsGameFailEvenOdd", -1), 1);
    EXPECT_EQ((*prefs)["values"].value("AdsGamePauseEvenOdd", -1), 1);
    // The reward is looked up in the saved preferences, so showing the video without paying for it
    // would fail here.
    EXPECT_EQ((*prefs)["values"].value("TotalEarnedCoins", -1), 1000);
}

} // namespace
