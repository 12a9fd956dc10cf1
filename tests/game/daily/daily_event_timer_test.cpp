/*
 * Checks an event that is open only between two times of day, judged by the server's clock,
 * together with the bonus that can be collected while it is open. The fixture supplies the server
 * time, and makeEvent builds the button, labels, timer and bonus, then runs the frames needed to
 * send the check, receive the answer and judge it. The server time therefore has to be set before
 * makeEvent is called. From there the timer counts down in engine time and asks the server again
 * when the countdown runs out. The bonus follows the timer's state and stores the day of its last
 * payment in the preferences.
 */
#include "game/daily/daily_event_bonus.h"
#include "game/daily/daily_event_timer.h"
#include "game/daily/daily_fixture.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

namespace {

constexpr const char* kStartingSoon = "Starting Soon : ";
constexpr const char* kStarted = "Event Started! Time Remaining : ";
constexpr const char* kOver = "Event is over, comeback tomorrow";

/// An evening event from 18:00:00 to 20:00:00 with its button, label and bonus, built in code.
class DailyEventTimerTest : public daily_test::DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        // Noon lies outside the default window; tests that need another moment set it again before
        // building the event.
        setServerTime(2025, 12, 18, 12, 0, 0);
        makeTimeManager();
    }
    void makeEvent(const std::string& start = "18:00:00", const std::string& end = "20:00:00") {
        eng::GameObject* o = engine->createObject("Event");
        button = o->addComponent<eng::Button>();
        label = engine->createObject("Label", o)->addComponent<eng::Label>();
        status = engine->createObject("Status", o)->addComponent<eng::Label>();
        timer = o->addComponent<game::DailyEventTimer>();
        // The references and the window are filled in before the first frame, because the timer
        // starts and sends its check then.
        timer->timerButton = eng::Ref<eng::Button>(button);
        timer->timeLabel = eng::Ref<eng::Label>(label);
        timer->StartTime = start;
        timer->EndTime = end;
        bonus = o->addComponent<game::DailyEventBonus>();
        bonus->eventTimer = eng::Ref<game::DailyEventTimer>(timer);
        bonus->statusLabel = eng::Ref<eng::Label>(status);
        bonus->coins = 250;
        // Ties the tap to the bonus, so firing the button in a test takes the same way as a
        // player's tap.
        button->addListener([this] { bonus->Collect(); });
        frames(1); // start: the check is sent
        frames(1); // the answer arrives
        frames(1); // and is judged
    }
    void expect(const std::string& text, bool interactable, const std::string& state) {
        // Text, button and state are compared together, so a label that says one thing while the
        // button does another is caught.
        EXPECT_EQ(label->getText(), text);
        EXPECT_EQ(button->isInteractable(), interactable);
        EXPECT_EQ(timer->state, state);
    }

    eng::Button* button = nullptr;
    eng::Label* label = nullptr;
    eng::Label* status = nullptr;
    game::DailyEventTimer* timer = nullptr;
    game::DailyEventBonus* bonus = nullptr;
};

TEST_F(DailyEventTimerTest, BeforeTheWindowItCountsDownToTheStartThenOpens) {
    setServerTime(2025, 12, 18, 17, 30, 0);
    makeEvent();
    // A frame has already been counted down, but a started second is shown in full, so the half
    // hour from 17:30 to 18:00 still reads 00:30:00.
    expect(std::string(kStartingSoon) + "00:30:00", false, "Before");
    runSeconds(1.0);
    expect(std::string(kStartingSoon) + "00:29:59", false, "Before");
    // The countdown runs on engine time, while the next check reads the server's answer, so the
    // clock is moved by hand to the moment the countdown will end.
    setServerTime(2025, 12, 18, 18, 0, 0);
    // One of the 1800 seconds has already run, which leaves 1799.
    runSeconds(30 * 60 - 1.0, 0.25); // the countdown runs out and checks again
    frames(3);
    expect(std::string(kStarted) + "02:00:00", true, "Inside");
    EXPECT_EQ(timer->Timeformat, "02:00:00");
}

TEST_F(DailyEventTimerTest, InsideTheWindowItCountsDownToTheEnd) {
    setServerTime(2025, 12, 18, 19, 15, 30);
    makeEvent();
    expect(std::string(kStarted) + "00:44:30", true, "Inside");
    // From 19:15:30 to 20:00:00 is 44.5 minutes, or 2,670,000 ms, less the frame that passed after
    // the answer was judged.
    EXPECT_NEAR(timer->tcounter, 44.5 * 60 * 1000 - kFrame * 1000, 1.0) << "one frame counted down";
}

TEST_F(DailyEventTimerTest, AfterTheWindowTheEventIsOver) {
    setServerTime(2025, 12, 18, 20, 0, 1);
    makeEvent();
    expect(kOver, false, "After");
    frames(600);
    expect(kOver, false, "After");
}

TEST_F(DailyEventTimerTest, BothEdgesOfTheWindowCountAsInside) {
    setServerTime(2025, 12, 18, 18, 0, 0);
    makeEvent();
    expect(std::string(kStarted) + "02:00:00", true, "Inside");
    // makeEvent overwrites the fixture's pointers, so the first event is removed before the second
    // one is built.
    engine->destroyImmediate(&timer->gameObject());
    setServerTime(2025, 12, 18, 20, 0, 0);
    makeEvent();
    // At exactly 20:00:00 the window is still open but has 0 ms left. The countdown ends at once
    // and the state returns to checking, and only the answer one second later makes the event
    // over.
    EXPECT_EQ(timer->state, "Checking") << "no time left: checked again at once";
    setServerTime(2025, 12, 18, 20, 0, 1);
    frames(6);
    expect(kOver, false, "After");
}

TEST_F(DailyEventTimerTest, WithoutTheServerTimeNothingIsDecided) {
    serverDate.clear();
    makeEvent();
    // Even after many frames the timer keeps waiting and the button stays disabled; no other clock
    // is used in place of the server's.
    frames(600);
    expect("Checking the time", false, "Checking");
}

TEST_F(DailyEventTimerTest, AWindowThatIsNotATimeOfDayKeepsTheEventClosed) {
    // Counted before the event is built, so the comparison shows that a start time which cannot be
    // read stops the timer from even asking the server.
    const int requests = null->requestCount();
    makeEvent("6 pm", "20:00:00");
    expect("Checking the time", false, "Checking");
    EXPECT_EQ(null->requestCount(), requests);
}

TEST_F(DailyEventTimerTest, TheEveningBonusPaysOncePerServerDay) {
    game::GameContants::coinsInHand = 2500;
    setServerTime(2025, 12, 18, 18, 30, 0);
    makeEvent();
    EXPECT_EQ(status->getText(), "TAP TO COLLECT +250");
    EXPECT_EQ(button->fire(), "");
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 2750);
    // The day is stored as one number, month then day then year: 12 * 1,000,000 + 18 * 10,000 +
    // 2025 = 12182025.
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kDailyEventBonusDate), 12182025);
    // The status text is refreshed by a later frame, not by the tap itself.
    frames(1);
    EXPECT_EQ(status->getText(), "COLLECTED TODAY");
    EXPECT_EQ(button->fire(), "");
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 2750) << "a second tap the same day pays nothing";

    // The next evening.
    engine->destroyImmediate(&timer->gameObject());
    // The new date gives a different day number from the stored one, so the bonus pays again: 2750
    // + 250 = 3000.
    setServerTime(2025, 12, 19, 19, 0, 0);
    makeEvent();
    EXPECT_EQ(button->fire(), "");
    EXPECT_EQ(prefs.getInt(game::PrefKeys::kCoinsInHand), 3000);
}

TEST_F(DailyEventTimerTest, TheBonusPaysNothingOutsideTheWindow) {
    setServerTime(2025, 12, 18, 17, 0, 0);
    makeEvent();
    bonus->Collect(); // by code: the button itself is disabled
    // Looks for the key instead of a value, to show that a refused collection writes nothing at
    // all.
    EXPECT_FALSE(prefs.hasKey(game::PrefKeys::kCoinsInHand));
    EXPECT_EQ(status->getText(), "+250 COINS EVERY EVENING");
}

TEST(TimeSpanText, CountdownsAndTimesOfDay) {
    using game::TimeSpan;
    EXPECT_EQ(TimeSpan::fromHms(0, 30, 0).countdownText(), "00:30:00");
    // 1,799,983 ms is 1799.983 s, which is rounded up to 1800 s. The next value is exactly 1799 s
    // and has nothing to round, so it shows 00:29:59.
    EXPECT_EQ(TimeSpan::fromMilliseconds(1'799'983).countdownText(), "00:30:00") << "a started second shows";
    EXPECT_EQ(TimeSpan::fromMilliseconds(1'799'000).countdownText(), "00:29:59");
    EXPECT_EQ(TimeSpan::fromMilliseconds(-16).countdownText(), "00:00:00") << "never negative";
    EXPECT_EQ(TimeSpan::fromHms(2, 0, 0).countdownText(), "02:00:00");
    // Fields may have one digit or two, so an hour given without leading zeros is accepted.
    EXPECT_EQ(TimeSpan::parseTimeOfDay("23:0:0"), TimeSpan::fromHms(23, 0, 0));
    EXPECT_EQ(TimeSpan::parseTimeOfDay("18:00:00"), TimeSpan::fromHms(18, 0, 0));
    // The rejected texts cover out-of-range fields, too few or too many of them, a trailing space,
    // a sign, a three-digit field and letters.
    for (const char* bad : {"", "24:00:00", "12:60:00", "12:00:60", "12:00", "12:00:00:00", "1:2:3 ",
                            "-1:00:00", "123:00:00", "ab:cd:ef"}) {
        EXPECT_FALSE(TimeSpan::parseTimeOfDay(bad).has_value()) << bad;
    }
    // Unlike the countdown text, this form keeps the sign and the milliseconds.
    EXPECT_EQ(TimeSpan::fromMilliseconds(-1500).text(), "-00:00:01.500");
}

} // namespace
