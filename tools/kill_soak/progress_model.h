#pragma once
#include "store_snapshot.h"

#include <array>
#include <string>
#include <vector>

namespace kill_soak {

constexpr int kLevels = 10;
constexpr int kBuses = 4;
constexpr std::array<int, kBuses> kBusPrices = {0, 2000, 2500, 3000};
constexpr int kLevelPayout = 500;
constexpr long long kDefaultCoins = 2500;

/// The saved progress the game reads back: what must never go backwards.
struct Progress {
    long long unlocked = 0; ///< 0 until the first start writes 1
    long long coins = kDefaultCoins;
    std::array<bool, kBuses> owned{};
    long long totalEarned = 0;
    std::map<std::string, StoredValue> values;

    static Progress of(const StoreSnapshot& snapshot);
    /// Unlocked levels as the game sees them once started (a fresh store starts with 1).
    long long unlockedLevels() const { return unlocked < 1 ? 1 : unlocked; }
    bool everything() const;
};

enum class RunKind { Play, Buy };

/// One run of the program: play a level with the autopilot, or buy a bus in the menus.
struct RunPlan {
    RunKind kind = RunKind::Play;
    int level = 0;
    int bus = 0;
    /// Play: the level is the newest unlocked one, so completing it pays and unlocks the next.
    bool paysOnCompletion(const Progress& before) const;
    /// Buy: the bus is not owned yet and the coins pay for it.
    bool canBuy(const Progress& before) const;
};

/// What the run printed before it ended: events that come only after the save they depend on.
struct RunEvents {
    bool levelCompleted = false; ///< the autopilot saw the complete dialog (its payout was saved)
    bool purchaseSaved = false;  ///< the script printed the store with the bought bus
};

/// Every way `after` breaks what `before` and the run's events promise; empty when none.
std::vector<std::string> lostValues(const Progress& before, const Progress& after, const RunPlan& plan,
                                    const RunEvents& events);

/// Values outside what the game ever writes (a damaged value the game would have to correct).
std::vector<std::string> invalidValues(const Progress& progress);

} // namespace kill_soak
