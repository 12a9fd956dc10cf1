#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <string>

namespace eng {
class Preferences;
}

namespace game {

/// The game's process-wide state: what the player chose, where the loading screen goes next, what is
/// unlocked, the coins in hand and whether the level countdown runs, plus the level objective texts
/// and the bus prices. Nothing here survives the process by itself; saved progress lives in the
/// preferences store.
class GameContants {
public:
    static constexpr int kLevelCount = 10;
    static constexpr int kVehicleCount = 4;

    static bool Timer;
    static bool isPrefInitialized;
    static int currentLevel;
    static int currentVehicle;
    static int currentScene;
    static int currentGameState;
    static int coinsInHand;
    static int vehicleControls;
    static int UnlockedLevel;
    static std::array<bool, kVehicleCount> UnlockedVehiclesStatus;
    static const std::array<std::string, kLevelCount> objectivesText;
    static const std::array<std::string, kVehicleCount> vehiclePrices;

    /// Restores saved progress (once per process: the first main-menu start), writing the first
    /// values on a fresh installation.
    static void LoadSavedProgress(eng::Preferences& prefs);
    /// A bus price as a number: the display text without its thousands commas.
    static int vehiclePrice(int vehicle);
    static bool isLevelIndex(int level) { return level >= 0 && level < kLevelCount; }
    static bool isVehicleIndex(int vehicle) { return vehicle >= 0 && vehicle < kVehicleCount; }
    /// Every field by its name (the automation console's `state`).
    static nlohmann::json toJson();
    /// Back to the values of a new process (tests start each case from a fresh process state).
    static void resetToProcessStart();
};

} // namespace game
