/*
 * Turns a store snapshot into game progress and compares the progress before and after a run,
 * returning each broken promise as text. Progress::of fills the fields, RunPlan tells from the
 * earlier progress what the run could pay or buy, and lostValues combines both with the printed
 * events. Since a kill can land on either side of a save, a missing event demands no payout or
 * purchase, while a present one does. invalidValues judges one progress alone, by ranges.
 */
#include "progress_model.h"

#include <fmt/format.h>

namespace kill_soak {

namespace {

std::string busKey(int bus) {
    return "UnlockedVehiclesStatus_" + std::to_string(bus);
}

// Keys that a run may change without a save of their own; every other key keeps its value.
bool changesFreely(const std::string& key) {
    // Coins, unlocked levels and bus states are exempt from the plain comparison in lostValues
    // because it checks them by their own rules further down.
    return key == "COINS_IN_HAND" || key == "UNLOCK_VEHICLE" ||
           key.rfind("UnlockedVehiclesStatus_", 0) == 0 || key.find("EvenOdd") != std::string::npos ||
           key == "SmartBannerView" || key == "ZorvSceneToLoadName";
}

/// A level's best rating only ever rises: a better run replaces it.
bool onlyRose(const std::string& key, const StoredValue& before, const StoredValue& after) {
    // A rating stored as text on either side gives null here and so counts as a change.
    const auto* was = std::get_if<long long>(&before);
    const auto* now = std::get_if<long long>(&after);
    return key.rfind("BestStars_", 0) == 0 && was && now && *now >= *was;
}

} // namespace

Progress Progress::of(const StoreSnapshot& snapshot) {
    Progress p;
    p.unlocked = snapshot.intOr("UNLOCK_VEHICLE", 0);
    p.coins = snapshot.intOr("COINS_IN_HAND", kDefaultCoins);
    // Until "Vehicles" is written, the first start writes bus 0 owned and the others not.
    const bool written = snapshot.intOr("Vehicles", 0) != 0;
    for (int bus = 0; bus < kBuses; ++bus) {
        // A store killed before "Vehicles" was written yields bus 0 owned and the others not,
        // whatever bus keys it already holds.
        p.owned[static_cast<size_t>(bus)] = written ? snapshot.intOr(busKey(bus), 0) == 1 : bus == 0;
    }
    p.totalEarned = snapshot.intOr("TotalEarnedCoins", 0);
    p.values = snapshot.values;
    return p;
}

bool Progress::everything() const {
    for (bool own : owned) {
        if (!own) {
            return false;
        }
    }
    return unlocked >= kLevels;
}

bool RunPlan::paysOnCompletion(const Progress& before) const {
    // Levels count from 0: with 4 unlocked, level 3 is the newest. Level 9 is left out, as no
    // level follows it to unlock.
    return kind == RunKind::Play && level + 1 == before.unlockedLevels() && level <= kLevels - 2;
}

bool RunPlan::canBuy(const Progress& before) const {
    // The 2500 coins of a fresh store pay for bus 1 or 2 but not for bus 3 at 3000.
    return kind == RunKind::Buy && !before.owned[static_cast<size_t>(bus)] &&
           before.coins >= kBusPrices[static_cast<size_t>(bus)];
}

std::vector<std::string> lostValues(const Progress& before, const Progress& after, const RunPlan& plan,
                                    const RunEvents& events) {
    std::vector<std::string> lost;
    // Walks only the earlier keys, so a key the run added is no loss.
    for (const auto& [key, value] : before.values) {
        auto it = after.values.find(key);
        if (it == after.values.end()) {
            lost.push_back(fmt::format("the key \"{}\" is gone", key));
        } else if (!changesFreely(key) && it->second != value && !onlyRose(key, value, it->second)) {
            lost.push_back(fmt::format("the key \"{}\" changed", key));
        }
    }
    if (after.unlocked < before.unlocked) {
        lost.push_back(fmt::format("unlocked levels went from {} to {}", before.unlocked, after.unlocked));
    }
    for (int bus = 0; bus < kBuses; ++bus) {
        if (before.owned[static_cast<size_t>(bus)] && !after.owned[static_cast<size_t>(bus)]) {
            lost.push_back(fmt::format("bus {} is no longer owned", bus));
        }
    }
    if (plan.kind == RunKind::Play) {
        if (after.coins < before.coins) {
            lost.push_back(fmt::format("coins went from {} to {} while playing", before.coins, after.coins));
        }
        // Level 3 completed with 4 unlocked and 2500 coins must leave at least 5 unlocked and 3000
        // coins. Without the event the kill may have come before the payout, so none is required.
        if (events.levelCompleted && plan.paysOnCompletion(before) &&
            (after.unlocked < plan.level + 2 || after.coins < before.coins + kLevelPayout)) {
            lost.push_back(fmt::format("the completed level {} was paid and saved, but the store holds {} "
                                       "unlocked levels and {} coins (before: {} and {})",
                                       plan.level, after.unlocked, after.coins, before.unlocked,
                                       before.coins));
        }
        if (after.owned != before.owned) {
            lost.push_back("playing changed the owned buses");
        }
        return lost;
    }
    const auto bus = static_cast<size_t>(plan.bus);
    const bool bought = after.owned[bus] && !before.owned[bus];
    const long long price = kBusPrices[bus];
    // Ownership and payment must land together: buying bus 1 with 2500 coins must leave exactly
    // 500. A store where only one of the two changed is reported here or by the next check.
    if (bought && after.coins != before.coins - price) {
        lost.push_back(fmt::format("bus {} is owned but the coins went from {} to {} (price {})", plan.bus,
                                   before.coins, after.coins, price));
    }
    if (!bought && after.coins != before.coins) {
        lost.push_back(fmt::format("bus {} was not bought but the coins went from {} to {}", plan.bus,
                                   before.coins, after.coins));
    }
    if (events.purchaseSaved && plan.canBuy(before) && !bought) {
        lost.push_back(fmt::format("bus {} was bought and saved but is not owned", plan.bus));
    }
    for (size_t other = 0; other < kBuses; ++other) {
        if (other != bus && after.owned[other] != before.owned[other]) {
            lost.push_back(fmt::format("buying bus {} changed bus {}", plan.bus, other));
        }
    }
    return lost;
}

std::vector<std::string> invalidValues(const Progress& progress) {
    std::vector<std::string> invalid;
    // An absent key passes, as the game may not have written it yet. Text under one of these keys
    // fails, although intOr would have hidden it behind a fallback.
    auto inRange = [&](const std::string& key, long long low, long long high) {
        auto it = progress.values.find(key);
        if (it == progress.values.end()) {
            return;
        }
        const long long* number = std::get_if<long long>(&it->second);
        if (number == nullptr || *number < low || *number > high) {
            invalid.push_back(fmt::format("\"{}\" holds a value the game never writes", key));
        }
    };
    inRange("UNLOCK_VEHICLE", 1, kLevels);
    inRange("COINS_IN_HAND", 0, 1LL << 31);
    inRange("Vehicles", 1, 1);
    for (int bus = 0; bus < kBuses; ++bus) {
        inRange(busKey(bus), 0, 1);
    }
    for (const char* counter :
         {"AdsGameStartEvenOdd", "AdsGamePauseEvenOdd", "AdsGameCompleteEvenOdd", "AdsGameFailEvenOdd"}) {
        inRange(counter, 0, 3);
    }
    inRange("RectAngleAdsEvenOdd", 0, 1);
    inRange("SmartBannerView", 0, 1);
    return invalid;
}

} // namespace kill_soak
