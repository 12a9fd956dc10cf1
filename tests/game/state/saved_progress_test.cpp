/*
 * Pins how saved progress is read into the static game state, and which keys that reading writes
 * back. Each SavedProgress test starts from a reset state and an empty in-memory store, puts in
 * the keys it needs, calls LoadSavedProgress and then compares both the statics and the store. The
 * remaining tests cover key names, the state of a new process and the price table, without any
 * store.
 */
#include "game/state/game_contants.h"
#include "game/state/play_pref_names.h"
#include "game/state/pref_keys.h"

#include "engine/platform/preferences.h"

#include <gtest/gtest.h>

using game::GameContants;

namespace {

class SavedProgress : public ::testing::Test {
protected:
    // The game state is static and outlives each test, so it is reset here; the store is a member
    // and starts empty by itself.
    void SetUp() override { GameContants::resetToProcessStart(); }
    eng::MemoryPreferences prefs;
};

TEST_F(SavedProgress, FreshInstallWritesFirstValuesButNoCoinKey) {
    GameContants::LoadSavedProgress(prefs);
    EXPECT_TRUE(GameContants::isPrefInitialized);
    EXPECT_EQ(GameContants::UnlockedLevel, 1);
    // The unlocked level is kept under this key, not under UNLOCK_LEVEL, which stays absent below.
    // The fallback of -1 tells a missing key from a stored value.
    EXPECT_EQ(prefs.getInt("UNLOCK_VEHICLE", -1), 1);
    EXPECT_EQ(prefs.getInt("Vehicles", -1), 1);
    EXPECT_EQ(GameContants::UnlockedVehiclesStatus, (std::array<bool, 4>{true, false, false, false}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_" + std::to_string(i), -1), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(GameContants::coinsInHand, 2500);
    EXPECT_FALSE(prefs.hasKey("COINS_IN_HAND")) << "coins are stored only at the first coin change";
    EXPECT_FALSE(prefs.hasKey("UNLOCK_LEVEL"));
    EXPECT_EQ(prefs.saveCount(), 3) << "the rule saves after the unlock, after the buses and at its end";
}

TEST_F(SavedProgress, ExistingProgressIsRestoredAsStored) {
    prefs.setInt("UNLOCK_VEHICLE", 4);
    // With this key present the stored bus flags are kept; without it they are written anew, as a
    // later test shows.
    prefs.setInt("Vehicles", 1);
    prefs.setInt("UnlockedVehiclesStatus_0", 1);
    prefs.setInt("UnlockedVehiclesStatus_2", 1);
    prefs.setInt("UnlockedVehiclesStatus_3", 2); // anything but 1 is not owned
    prefs.setInt("COINS_IN_HAND", 730);
    GameContants::LoadSavedProgress(prefs);
    EXPECT_EQ(GameContants::UnlockedLevel, 4);
    // Bus 1 has no key and bus 3 holds 2, so both read as not owned.
    EXPECT_EQ(GameContants::UnlockedVehiclesStatus, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(GameContants::coinsInHand, 730);
}

TEST_F(SavedProgress, MissingVehiclesKeyOverwritesPurchases) {
    prefs.setInt("UNLOCK_VEHICLE", 2);
    prefs.setInt("UnlockedVehiclesStatus_1", 1);
    prefs.setInt("UnlockedVehiclesStatus_3", 1);
    GameContants::LoadSavedProgress(prefs);
    // The fallback is -1, so a 0 here means that the flag was overwritten, not removed.
    EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_1", -1), 0);
    EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_3", -1), 0);
    EXPECT_EQ(GameContants::UnlockedVehiclesStatus, (std::array<bool, 4>{true, false, false, false}));
}

TEST_F(SavedProgress, StoredZeroUnlockCountIsTreatedAsMissing) {
    // Zero takes the same path as a missing key: level 1 is used and also written back.
    prefs.setInt("UNLOCK_VEHICLE", 0);
    GameContants::LoadSavedProgress(prefs);
    EXPECT_EQ(GameContants::UnlockedLevel, 1);
    EXPECT_EQ(prefs.getInt("UNLOCK_VEHICLE", -1), 1);
}

TEST(PlayPrefNames, KeysAreLookedUpByValue) {
    // Two names share one key text, so progress saved through either lands in the same place.
    EXPECT_EQ(game::prefKeyName(game::PlayPrefNames::UNLOCK_LEVEL), "UNLOCK_VEHICLE");
    EXPECT_EQ(game::prefKeyName(game::PlayPrefNames::UNLOCK_VEHICLE), "UNLOCK_VEHICLE");
    EXPECT_EQ(game::prefKeyName(game::PlayPrefNames::COINS_IN_HAND), "COINS_IN_HAND");
}

TEST(GameState, StartsAsANewProcessDoes) {
    // These tests have no fixture, so this one resets the statics itself instead of relying on
    // test order.
    GameContants::resetToProcessStart();
    EXPECT_EQ(GameContants::vehicleControls, 0) << "the control mode is not saved";
    EXPECT_EQ(GameContants::currentGameState, 1);
    EXPECT_FALSE(GameContants::Timer);
    EXPECT_EQ(GameContants::objectivesText[0], "Drive A Test Drive And Park The Bus At Next Bus Stop");
    EXPECT_EQ(GameContants::objectivesText[5],
              "Carry Different Passengers On Diffrent Bus Stops And Drop Them");
}

TEST(GameState, PricesParseWithoutTheirThousandsCommas) {
    EXPECT_EQ(GameContants::vehiclePrice(0), 0);
    EXPECT_EQ(GameContants::vehiclePrice(1), 2000);
    EXPECT_EQ(GameContants::vehiclePrice(2), 2500);
    EXPECT_EQ(GameContants::vehiclePrice(3), 3000);
    EXPECT_EQ(GameContants::vehiclePrice(7), 0) << "out of range is refused, not read past the table";
}

} // namespace
