/*
 * Checks the rules that bring stored preferences into their valid ranges before the game reads
 * them. One table feeds a single key at a time through conformSavedValues and compares the return
 * value, the warnings and the store; a second pass must then change nothing. Another test chains
 * the correction with LoadSavedProgress, as the loader works on the corrected values. The last
 * test uses a rule of its own to look at how odd text appears in the log.
 */
#include "game/state/saved_value_rules.h"

#include "engine/core/log.h"
#include "engine/platform/preference_rules.h"
#include "engine/platform/preferences.h"
#include "game/state/game_contants.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using game::GameContants;

namespace {

/// In-memory preferences with every warning recorded.
class SavedValueRules : public ::testing::Test {
protected:
    void SetUp() override {
        GameContants::resetToProcessStart();
        eng::Log::setConsoleEnabled(false);
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            // Other log levels are dropped, so the size of warnings can be compared directly with
            // the number of corrections.
            if (level == eng::LogLevel::Warning) {
                warnings.emplace_back(text);
            }
        });
    }
    void TearDown() override {
        // The listener captures this fixture, so it has to go before the fixture is destroyed.
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
    }
    eng::MemoryPreferences prefs;
    std::vector<std::string> warnings;

private:
    int m_listener = 0;
};

// One row of the table: a value put in the store and what must be found there after the
// correction.
struct ValueCase {
    const char* key;
    eng::PrefValue stored;
    std::optional<eng::PrefValue> read; // what the game reads afterwards; nullopt: the key is gone
};

TEST_F(SavedValueRules, EachKeyIsBroughtIntoItsMeaningWithOneWarningPerCorrection) {
    const ValueCase cases[] = {
        // unlocked levels: 1..10
        {"UNLOCK_VEHICLE", -3, 1},
        {"UNLOCK_VEHICLE", INT_MIN, 1},
        {"UNLOCK_VEHICLE", 0, 1},
        {"UNLOCK_VEHICLE", 7, 7},
        {"UNLOCK_VEHICLE", 15, 10},
        {"UNLOCK_VEHICLE", 50, 10},
        {"UNLOCK_VEHICLE", std::string("4"), 4},
        // coins: 0 or more
        {"COINS_IN_HAND", -1, 0},
        {"COINS_IN_HAND", INT_MIN, 0},
        {"COINS_IN_HAND", INT_MAX, INT_MAX},
        {"COINS_IN_HAND", std::string("3000"), 3000},
        {"COINS_IN_HAND", std::string("99999999999"), INT_MAX},
        {"COINS_IN_HAND", std::string("lots"), std::nullopt},
        {"COINS_IN_HAND", std::string(" 12"), std::nullopt},
        {"COINS_IN_HAND", std::string("1.5"), std::nullopt},
        // flags and counters keep to the values that mean something
        {"Vehicles", -2, 1},
        {"Vehicles", 5, 1},
        {"UnlockedVehiclesStatus_2", 7, 0},
        {"UnlockedVehiclesStatus_2", 1, 1},
        {"AdsGamePauseEvenOdd", 9, 0},
        {"AdsGamePauseEvenOdd", 3, 3},
        {"SmartBannerView", -1, 0},
        {"_date", std::string("12262026"), 12262026},
        // a total that anything may lower
        {"TotalEarnedCoins", -500, -500},
        // texts
        {"ZorvSceneToLoadName", 3, std::string("3")},
        {"_timer", std::string("Standby"), std::string("Standby")},
        // keys the game does not know are left alone
        {"SomeoneElsesKey", -7, -7},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.key);
        // A new store for each row keeps one key's correction out of the next row's counts.
        eng::MemoryPreferences store;
        if (const int* number = std::get_if<int>(&c.stored)) {
            store.setInt(c.key, *number);
        } else {
            store.setString(c.key, std::get<std::string>(c.stored));
        }
        warnings.clear();
        // A change is a removed key or a different value, and a different type counts too: the
        // text "4" and the number 4 are unequal variants, so that row expects one correction
        // although the digits agree. A stored 7 that reads 7 expects none.
        const bool changes = !c.read || *c.read != c.stored;
        EXPECT_EQ(game::conformSavedValues(store), changes ? 1 : 0);
        ASSERT_EQ(warnings.size(), changes ? 1u : 0u);
        if (changes) {
            EXPECT_NE(warnings[0].find(c.key), std::string::npos) << warnings[0];
        }
        auto all = store.all();
        // A bad number in text form removes the key instead of storing a substitute, so presence
        // is checked before the value.
        if (c.read) {
            ASSERT_EQ(all.count(c.key), 1u);
            EXPECT_EQ(all.at(c.key), *c.read);
        } else {
            EXPECT_EQ(all.count(c.key), 0u);
        }
        warnings.clear();
        // Correcting must settle in one pass; a rule whose result broke its own range would be
        // reported again on every start.
        EXPECT_EQ(game::conformSavedValues(store), 0) << "a corrected store needs nothing more";
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(SavedValueRules, AHostileSaveNeitherLocksThePlayerOutNorBreaksPayment) {
    prefs.setInt("UNLOCK_VEHICLE", INT_MIN);
    prefs.setString("COINS_IN_HAND", "text instead of coins");
    prefs.setInt("Vehicles", 1);
    prefs.setInt("UnlockedVehiclesStatus_0", 1);
    prefs.setInt("UnlockedVehiclesStatus_1", 3);
    // The order matters: the loader reads whatever the store holds, so the correction has to come
    // first.
    game::conformSavedValues(prefs);
    GameContants::LoadSavedProgress(prefs);
    EXPECT_EQ(GameContants::UnlockedLevel, 1);
    // The unreadable coin text was removed, so the loader finds no key and gives the starting
    // amount of a fresh install.
    EXPECT_EQ(GameContants::coinsInHand, 2500);
    EXPECT_EQ(GameContants::UnlockedVehiclesStatus, (std::array<bool, 4>{true, false, false, false}));
    // One each for the level, the coins and the flag of bus 1; the other two keys were already
    // valid.
    EXPECT_EQ(warnings.size(), 3u);
    // The corrections are pending writes: the next save repairs the file.
    EXPECT_EQ(prefs.getInt("UNLOCK_VEHICLE"), 1);
    EXPECT_FALSE(prefs.hasKey("COINS_IN_HAND"));
    EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_1", -1), 0);
}

TEST(PreferenceRules, LogsShowAtMostTheStartOfALongOrOddText) {
    eng::MemoryPreferences store;
    // 502 characters, ending in a line break and a control byte. The integer rule cannot read
    // them, so it logs the value.
    store.setString("n", std::string(500, 'x') + "\n\x01");
    std::vector<std::string> lines;
    eng::Log::setConsoleEnabled(false);
    int id = eng::Log::addListener([&](eng::LogLevel, std::string_view text) { lines.emplace_back(text); });
    eng::PreferenceRules().integer("n").conform(store);
    // Removed before the assertions, because a failing ASSERT returns at once and would leave a
    // listener pointing at the dead local lines.
    eng::Log::removeListener(id);
    eng::Log::setConsoleEnabled(true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].size(), 200u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
}

} // namespace
