/*
 * Holds the process-wide game state as static fields and fills part of it from the preferences
 * store. LoadSavedProgress seeds missing first-run values, then copies the unlocked levels, owned
 * buses and coins into the fields; the other fields start from the initializers here. Later
 * changes to the fields do not reach the store through this code. toJson and resetToProcessStart
 * both list the mutable fields by hand, so a new field has to be added to each.
 */
#include "game/state/game_contants.h"

#include "engine/platform/preferences.h"
#include "game/state/play_pref_names.h"
#include "game/state/pref_keys.h"

namespace game {

bool GameContants::Timer = false;
bool GameContants::isPrefInitialized = false;
int GameContants::currentLevel = 0;
int GameContants::currentVehicle = 0;
int GameContants::currentScene = 0;
int GameContants::currentGameState = 1;
int GameContants::coinsInHand = 0;
int GameContants::vehicleControls = 0;
int GameContants::UnlockedLevel = 0;
std::array<bool, GameContants::kVehicleCount> GameContants::UnlockedVehiclesStatus = {true, false, false,
                                                                                      false};

// The array is sized by kLevelCount: a surplus text fails to compile, but a missing one would
// silently leave an empty string at the end.
const std::array<std::string, GameContants::kLevelCount> GameContants::objectivesText = {
    "Drive A Test Drive And Park The Bus At Next Bus Stop",
    "Pick Passengers From Sea View And Drop Them At Beach Bar Stop",
    "Pick Passengers From Beach And Drop Them Near Market",
    "Passengers Are Awaiting Kindly Pick Them",
    "Pick Passengers And Drop Them To Their Destinations",
    "Carry Different Passengers On Diffrent Bus Stops And Drop Them",
    "Pick Passengers And Drop Them To Their Destinations Safely",
    "Pick Passengers From Sea View And Drop Them At Beach Bar Stop",
    "Pick Passengers From Beach And Drop Them Near Market",
    "Pick Passengers And Drop Them To Their Destinations",
};

// Display texts in bus-number order. vehiclePrice parses them, so they may hold only digits and
// commas.
const std::array<std::string, GameContants::kVehicleCount> GameContants::vehiclePrices = {"0", "2,000",
                                                                                          "2,500", "3,000"};

// Switches on the number because two enumerators share the value 0. A value without a case gives
// its digits, so 7 would become "7".
std::string prefKeyName(PlayPrefNames name) {
    switch (static_cast<int>(name)) {
    case 0:
        return "UNLOCK_VEHICLE";
    case 2000:
        return "COINS_IN_HAND";
    default:
        return std::to_string(static_cast<int>(name));
    }
}

void GameContants::LoadSavedProgress(eng::Preferences& prefs) {
    const std::string unlockKey = prefKeyName(PlayPrefNames::UNLOCK_LEVEL);
    const std::string coinsKey = prefKeyName(PlayPrefNames::COINS_IN_HAND);
    isPrefInitialized = true;
    UnlockedLevel = prefs.getInt(unlockKey, 0);
    // 0 stands for "nothing saved yet", so a first run stores 1 and reads it back into
    // UnlockedLevel.
    if (prefs.getInt(unlockKey, 0) == 0) {
        prefs.setInt(unlockKey, 1);
        prefs.save();
        UnlockedLevel = prefs.getInt(unlockKey, 0);
    }
    // The kVehicles marker keeps the ownership flags from being seeded again on later runs.
    // Seeding writes 1 for bus 0 and 0 for buses 1 to 3.
    if (prefs.getInt(PrefKeys::kVehicles, 0) == 0) {
        prefs.setInt(PrefKeys::kVehicles, 1);
        for (int i = 0; i < kVehicleCount; ++i) {
            prefs.setInt(PrefKeys::kVehicleStatusPrefix + std::to_string(i), i == 0 ? 1 : 0);
        }
        prefs.save();
    }
    for (int i = 0; i < kVehicleCount; ++i) {
        // Only an exact 1 counts as owned; a missing key reads as 0 and leaves the bus locked.
        UnlockedVehiclesStatus[i] = prefs.getInt(PrefKeys::kVehicleStatusPrefix + std::to_string(i), 0) == 1;
    }
    // Without a saved amount the player has kDefaultCoins, 2500, in hand; the default is not
    // written to the store here.
    coinsInHand = prefs.getInt(coinsKey, PrefKeys::kDefaultCoins);
    prefs.save();
}

// An index out of range gives 0, which is also the price of bus 0, so a caller that must tell them
// apart needs isVehicleIndex first.
int GameContants::vehiclePrice(int vehicle) {
    if (!isVehicleIndex(vehicle)) {
        return 0;
    }
    std::string digits;
    for (char c : vehiclePrices[vehicle]) {
        // std::stoi stops at the first character that is not a digit: "2,500" would give 2, while
        // "2500" gives 2500.
        if (c != ',') {
            digits += c;
        }
    }
    return std::stoi(digits);
}

nlohmann::json GameContants::toJson() {
    nlohmann::json owned = nlohmann::json::array();
    for (bool b : UnlockedVehiclesStatus) {
        owned.push_back(b);
    }
    return {{"Timer", Timer},
            {"isPrefInitialized", isPrefInitialized},
            {"currentLevel", currentLevel},
            {"currentVehicle", currentVehicle},
            {"currentScene", currentScene},
            {"currentGameState", currentGameState},
            {"coinsInHand", coinsInHand},
            {"vehicleControls", vehicleControls},
            {"UnlockedLevel", UnlockedLevel},
            {"UnlockedVehiclesStatus", owned}};
}

// Repeats the initializers at the top of the file, including the 1 for currentGameState, and must
// change with them. The preferences store is left alone.
void GameContants::resetToProcessStart() {
    Timer = false;
    isPrefInitialized = false;
    currentLevel = 0;
    currentVehicle = 0;
    currentScene = 0;
    currentGameState = 1;
    coinsInHand = 0;
    vehicleControls = 0;
    UnlockedLevel = 0;
    UnlockedVehiclesStatus = {true, false, false, false};
}

} // namespace game
