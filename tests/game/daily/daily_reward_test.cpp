/*
 * Follows the daily reward from the first offer through the claim and the count-down to the next
 * offer, on a button built in code. The state lives in two prefs: a claim writes "Standby" to
 * kDailyTimer at once, and when the server time arrives kDailyTimer and kDailyDate take its time
 * and date. Tests that begin from a saved state write these prefs and the server time before
 * makeReward, because the reward reads them when it starts. The label, the button and the state
 * are then checked together through expect.
 */
#include "engine/core/log.h"
#include "game/daily/daily_fixture.h"
#include "game/daily/daily_reward.h"
#include "game/daily/daily_reward_payout.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

#include <climits>

namespace {

using game::PrefKeys::kDailyDate;
using game::PrefKeys::kDailyTimer;

/// Collects the log lines of a test.
class LogLines {
public:
    // The listener keeps `this`, so the object must stay where it is until the destructor removes
    // the listener by its id. Lines logged before construction are not collected.
    LogLines() {
        m_id =
            eng::Log::addListener([this](eng::LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogLines() { eng::Log::removeListener(m_id); }
    bool contains(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    std::vector<std::string> lines;

private:
    int m_id = 0;
};

/// A kept TimeManager and a claim button built in code: button, label, bar, reward and its payout.
class DailyRewardTest : public daily_test::DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        // Set before the manager is made: its first fetch runs inside makeTimeManager and would
        // fail on an empty serverDate.
        setServerTime(2025, 12, 18, 10, 0, 0);
        manager = makeTimeManager();
    }
    /// The claim button with its period; started by one frame.
    void makeReward(int h = 23, int m = 0, int s = 0, int amount = 100) {
        eng::GameObject* o = engine->createObject("Daily");
        button = o->addComponent<eng::Button>();
        bar = engine->createObject("Bar", o)->addComponent<eng::UiImage>();
        label = engine->createObject("Label", o)->addComponent<eng::Label>();
        reward = o->addComponent<game::DailyReward>();
        reward->timerButton = eng::Ref<eng::Button>(button);
        reward->timeLabel = eng::Ref<eng::Label>(label);
        reward->_progress = eng::Ref<eng::UiImage>(bar);
        // The period and the references are filled in before the frame below, which starts the
        // components.
        reward->hours = h;
        reward->minutes = m;
        reward->seconds = s;
        reward->RewardToEarn = amount;
        payout = o->addComponent<game::DailyRewardPayout>();
        payout->reward = eng::Ref<game::DailyReward>(reward);
        button->addListener([this] { reward->rewardClicked(); });
        frames(1);
    }
    /// Destroys the button and makes it again: a restart of the menu.
    void restart(int h = 23) {
        // Destroys the old object at once but leaves the prefs, so the new reward has just the
        // saved state to go by. On the first call in a test there is nothing to destroy yet.
        if (reward) {
            engine->destroyImmediate(&reward->gameObject());
        }
        makeReward(h);
    }
    void expect(const std::string& text, bool interactable, const std::string& state) {
        EXPECT_EQ(label->getText(), text);
        EXPECT_EQ(button->isInteractable(), interactable);
        EXPECT_EQ(reward->state, state);
    }

    game::TimeManager* manager = nullptr;
    game::DailyReward* reward = nullptr;
    game::DailyRewardPayout* payout = nullptr;
    eng::Button* button = nullptr;
    eng::Label* label = nullptr;
    eng::UiImage* bar = nullptr;
};

TEST_F(DailyRewardTest, TheFirstRunOffersTheRewardWithoutAnyNetwork) {
    serverDate.clear();
    // The manager's own start-up fetch is already in this count, so a rise can come from nothing
    // but the reward.
    const int requests = null->requestCount();
    makeReward();
    expect("CLAIM REWARD", true, "Available");
    frames(60);
    EXPECT_EQ(null->requestCount(), requests) << "an unclaimed reward needs no server time";
}

TEST_F(DailyRewardTest, AClaimStandsByThenRecordsTheServerTimeAndStartsAFullBar) {
    makeReward(23);
    LogLines log;
    EXPECT_EQ(button->fire(), "");
    EXPECT_TRUE(log.contains("YOU EARN 100 REWARDS"));
    EXPECT_EQ(prefs.getString(kDailyTimer), "Standby");
    expect("Checking the time", false, "Checking");
    frames(1);
    EXPECT_EQ(prefs.getString(kDailyTimer), "10:00:00");
    // The number is month, day and year written together: 12 * 1000000 + 18 * 10000 + 2025 =
    // 12182025.
    EXPECT_EQ(prefs.getInt(kDailyDate), 12182025);
    expect("NOT READY", false, "Waiting");
    EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
    // The end is the length of the period, not a time of day: 10:00 plus 23 hours would be past
    // midnight.
    EXPECT_EQ(reward->_endTime.text(), "23:00:00");
    EXPECT_TRUE(reward->_timerIsReady);
    EXPECT_FALSE(reward->_timerComplete);
}

TEST_F(DailyRewardTest, ARestartLaterTheSameDayShowsTheShareLeftAndCountsDown) {
    prefs.setString(kDailyTimer, "10:00:00");
    prefs.setInt(kDailyDate, 12182025);
    setServerTime(2025, 12, 18, 15, 0, 0);
    makeReward(23);
    expect("Checking the time", false, "Checking");
    frames(1);
    expect("NOT READY", false, "Waiting");
    // From 10:00 to 15:00 five of the 23 hours are used, so 18 / 23, about 0.783, is left.
    EXPECT_NEAR(reward->_value, 18.0f / 23.0f, 1e-4);
    EXPECT_EQ(reward->_remainingTime.text(), "18:00:00");
    const float before = bar->fillAmount;
    runSeconds(60);
    // One minute is 60 / 82800 of the bar, about 0.000725. The tolerance of 0.00001 is worth less
    // than one second.
    EXPECT_NEAR(before - bar->fillAmount, 60.0 / (23 * 3600.0), 1e-5) << "one real minute of 23 hours";
    EXPECT_FALSE(button->isInteractable());
}

TEST_F(DailyRewardTest, ALaterCalendarDayMakesTheRewardAvailableAtOnce) {
    struct Case {
        int storedDate;
        int y;
        unsigned mo, d;
        int h;
    };
    const Case cases[] = {
        {12182025, 2025, 12, 19, 9}, // the next morning, hours before the period ends
        {12312025, 2026, 1, 1, 0},   // across a year end
        {5012025, 2025, 12, 1, 0},   // a later month with a smaller day number
        {1012025, 2026, 1, 1, 9},    // the same day and month of a later year
    };
    for (const Case& c : cases) {
        // Together with the first case this shows that the date decides and not the period: 09:00
        // on the 19th is ten hours after 23:00 on the 18th, well short of 23.
        prefs.setString(kDailyTimer, "23:00:00");
        prefs.setInt(kDailyDate, c.storedDate);
        setServerTime(c.y, c.mo, c.d, c.h, 0, 0);
        restart();
        frames(1);
        expect("CLAIM REWARD", true, "Available");
        EXPECT_EQ(prefs.getString(kDailyTimer), "23:00:00") << "the old beginning stays";
    }
}

TEST_F(DailyRewardTest, AnEarlierServerDateDecidesNothing) {
    prefs.setString(kDailyTimer, "10:00:00");
    // 1 January 2026, one day after the server's date. As plain numbers 12312025 is larger than
    // 1012026, so comparing them undecoded would take the server's day for the later one.
    prefs.setInt(kDailyDate, 1012026);
    setServerTime(2025, 12, 31, 23, 0, 0);
    LogLines log;
    makeReward();
    frames(30);
    EXPECT_TRUE(log.contains("error with date"));
    expect("Checking the time", false, "Checking");
}

TEST_F(DailyRewardTest, WhenTheBarEmptiesTheServerTimeDecides) {
    makeReward(0, 0, 4);
    EXPECT_EQ(button->fire(), "");
    frames(1);
    expect("NOT READY", false, "Waiting");
    // The device runs fast: its four seconds are only two on the server.
    setServerTime(2025, 12, 18, 10, 0, 2);
    LogLines log;
    runSeconds(4.1);
    // The bar runs out once in these 4.1 seconds, and each emptying asks the server a single time.
    EXPECT_EQ(
        std::count(log.lines.begin(), log.lines.end(), "==> Validating time to make sure no speed hack!"), 1);
    expect("NOT READY", false, "Waiting");
    // The server says two of the four seconds have passed, so the bar restarts at 0.5. The last
    // 0.1 second takes another 0.025, which gives about 0.475.
    EXPECT_NEAR(reward->_value, 0.5f - (4.1f - 4.0f) / 4.0f, 0.02f) << "the bar goes on from the true share";
    setServerTime(2025, 12, 18, 10, 0, 5);
    // The two seconds that were left run out, and this time the server is five seconds past the
    // claim, more than the period of four.
    runSeconds(2.1);
    expect("CLAIM REWARD", true, "Available");
    EXPECT_TRUE(reward->_timerComplete);
}

TEST_F(DailyRewardTest, WithoutTheServerTimeTheButtonStaysDisabledAndNothingRetries) {
    prefs.setString(kDailyTimer, "10:00:00");
    prefs.setInt(kDailyDate, 12182025);
    serverDate.clear();
    makeReward();
    // Taken after the frame that starts the reward, so its start-up fetch is included and a retry
    // would raise the number.
    const int requests = null->requestCount();
    frames(600);
    expect("Checking the time", false, "Checking");
    EXPECT_EQ(null->requestCount(), requests);
}

TEST_F(DailyRewardTest, WhileTheRequestWaitsTheButtonShowsCheckingTheTime) {
    makeReward();
    null->setHolding(true);
    EXPECT_EQ(button->fire(), "");
    frames(120);
    expect("Checking the time", false, "Checking");
    // An empty text from fire means that the press went through, so any other text is a refusal.
    EXPECT_NE(button->fire(), "") << "no second claim while checking";
    null->releaseHeld();
    frames(1);
    expect("NOT READY", false, "Waiting");
}

TEST_F(DailyRewardTest, ADamagedSavedStateStartsOnePeriodFromNow) {
    // In turn: no time at all, an hour past 23, no date, and a date with month 13 and day 40. The
    // first two are proved repaired by the timer below, the last two by the date.
    const std::pair<std::string, int> damaged[] = {
        {"noon", 12182025}, {"25:00:00", 12182025}, {"10:00:00", 0}, {"10:00:00", 13402025}};
    for (const auto& [timer, date] : damaged) {
        prefs.setString(kDailyTimer, timer);
        prefs.setInt(kDailyDate, date);
        restart();
        frames(1);
        expect("NOT READY", false, "Waiting");
        EXPECT_EQ(prefs.getString(kDailyTimer), "10:00:00") << timer;
        EXPECT_EQ(prefs.getInt(kDailyDate), 12182025) << date;
    }
}

TEST_F(DailyRewardTest, AClaimPaysItsCoinsOnceSavedTogetherWithTheClaim) {
    game::GameContants::coinsInHand = 2500;
    makeReward(23, 0, 0, 300);
    const int saves = prefs.saveCount();
    EXPECT_EQ(button->fire(), "");
    EXPECT_NE(button->fire(), "") << "a second tap in the same frame is refused";
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 2800);
    EXPECT_EQ(game::GameContants::coinsInHand, 2800);
    // Coins and claim go out in one save, so no saved state can hold the payment without the
    // claim.
    EXPECT_EQ(prefs.saveCount(), saves + 1);
    EXPECT_EQ(prefs.getString(kDailyTimer), "Standby") << "the claim was written before that save";
    frames(1);
    reward->rewardClicked(); // by code while waiting: reported, but worth nothing
    frames(1);
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 2800);
    EXPECT_EQ(payout->paidOut, 300);
}

TEST_F(DailyRewardTest, AClaimOnTopOfTheLargestBalanceKeepsItThere) {
    // Adding 300 here would pass the largest int by 290, so the sum has to stop at INT_MAX instead
    // of wrapping.
    prefs.setInt(game::PrefKeys::kCoinsInHand, INT_MAX - 10);
    makeReward(23, 0, 0, 300);
    EXPECT_EQ(button->fire(), "");
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), INT_MAX);
    EXPECT_EQ(game::GameContants::coinsInHand, INT_MAX);
}

TEST_F(DailyRewardTest, AZeroPeriodIsAvailableRightAfterTheClaim) {
    makeReward(0, 0, 0);
    EXPECT_EQ(button->fire(), "");
    frames(1);
    expect("CLAIM REWARD", true, "Available");
    // The share left of a zero period would be 0 / 0. A NaN would fail this comparison, so the
    // value has to be a real zero.
    EXPECT_FLOAT_EQ(reward->_value, 0.0f);
}

} // namespace
