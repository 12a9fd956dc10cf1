/*
 * Loads the MainMenu scene and checks its daily panel through what the player reads and presses:
 * the claim button, the event button and the coin label. A test sets the server time and the saved
 * prefs first, then calls openMenu, which loads the scene, runs frames until the fetches are
 * judged and looks up the two daily components. After that the test fires buttons or runs time and
 * reads the labels again.
 */
#include "engine/input/input_system.h"
#include "game/daily/daily_event_timer.h"
#include "game/daily/daily_fixture.h"
#include "game/daily/daily_reward.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

namespace {

constexpr const char* kPanel = "Menu/Canvas/MainMenuPanel/DailyPanel/";

/// The real main menu scene with its daily panel, on the fixture's time source.
class DailyMenu : public daily_test::DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        engine->addSystem(&input);
    }
    void TearDown() override {
        // The input system is a member of the fixture, so it leaves the engine before the base
        // tear-down and before it is destroyed itself.
        engine->removeSystem(&input);
        DailyFixture::TearDown();
    }
    void openMenu() {
        ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
        frames(4); // start, the fetches answered, judged
        reward = engine->findObjectOfType<game::DailyReward>();
        event = engine->findObjectOfType<game::DailyEventTimer>();
        // A failed ASSERT in this helper leaves openMenu, not the test that called it.
        ASSERT_NE(reward, nullptr);
        ASSERT_NE(event, nullptr);
    }
    eng::Button* button(const std::string& path) {
        eng::GameObject* o = engine->findByPath(kPanel + path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->getComponent<eng::Button>() : nullptr;
    }
    std::string text(const std::string& path) {
        eng::GameObject* o = engine->findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->getComponent<eng::Label>()->getText() : "";
    }

    eng::InputSystem input;
    game::DailyReward* reward = nullptr;
    game::DailyEventTimer* event = nullptr;
};

TEST_F(DailyMenu, OfflineTheFirstRewardCanBeClaimedAndTheCoinLabelShowsTheNewBalance) {
    serverDate.clear();
    openMenu();
    EXPECT_EQ(text(std::string(kPanel) + "RewardCard/ClaimButton/Label"), "CLAIM REWARD");
    EXPECT_EQ(text(std::string(kPanel) + "EventCard/EventButton/Label"), "Checking the time");
    EXPECT_FALSE(button("EventCard/EventButton")->isInteractable());
    EXPECT_EQ(button("RewardCard/ClaimButton")->fire(), "");
    EXPECT_EQ(text("Menu/Canvas/CoinsBar/Coins"), std::to_string(2500 + reward->RewardToEarn));
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 2500 + reward->RewardToEarn);
    frames(10);
    EXPECT_EQ(text(std::string(kPanel) + "RewardCard/ClaimButton/Label"), "Checking the time");
    EXPECT_FALSE(button("RewardCard/ClaimButton")->isInteractable());
}

TEST_F(DailyMenu, TheEveningBonusButtonPaysInsideItsWindow) {
    setServerTime(2025, 12, 18, 18, 30, 0);
    openMenu();
    EXPECT_EQ(text(std::string(kPanel) + "EventCard/EventButton/Label"),
              "Event Started! Time Remaining : 01:30:00");
    EXPECT_EQ(button("EventCard/EventButton")->fire(), "");
    // The opening balance of 2500, as in the offline test, plus 250 for the event.
    EXPECT_EQ(text("Menu/Canvas/CoinsBar/Coins"), "2750");
    frames(1);
    EXPECT_EQ(text(std::string(kPanel) + "EventCard/Status"), "COLLECTED TODAY");
}

TEST_F(DailyMenu, TheCountdownsGoOnWhileAnotherPanelIsShown) {
    // Claimed at 10:00 on the same day, so at 17:59 the reward is still waiting and its bar has a
    // share left to lose.
    prefs.setString(game::PrefKeys::kDailyTimer, "10:00:00");
    prefs.setInt(game::PrefKeys::kDailyDate, 12182025);
    setServerTime(2025, 12, 18, 17, 59, 0);
    openMenu();
    EXPECT_EQ(reward->state, "Waiting");
    const float fill = reward->_value;
    engine->findByPath("Menu/Canvas/MainMenuPanel")->setActive(false); // Play: the level panel
    setServerTime(2025, 12, 18, 18, 0, 0);
    // Starting at 17:59:00, 61 seconds pass the opening at 18:00. Steps of 0.25 make that 244
    // frames.
    runSeconds(61.0, 0.25);
    engine->findByPath("Menu/Canvas/MainMenuPanel")->setActive(true);
    frames(1);
    EXPECT_EQ(event->state, "Inside") << "the event opened while its panel was hidden";
    EXPECT_LT(reward->_value, fill);
}

} // namespace
