/*
 * Makes a reward available again after a waiting period measured in server time. The preferences
 * hold the claim's time of day, its date and, between the click and the next server answer, a
 * standby mark; decide reads them and either opens the reward or sets up the period. While it
 * runs, onUpdate only moves the progress bar, and when the bar is empty a new server check has the
 * last word. Button, label and state are changed together by enableButton and disableButton.
 */
#include "game/daily/daily_reward.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "game/daily/server_time_text.h"
#include "game/daily/time_manager.h"
#include "game/state/pref_keys.h"

#include <algorithm>

namespace game {

namespace {
constexpr const char* kStandby = "Standby";
constexpr const char* kClaim = "CLAIM REWARD";
constexpr const char* kNotReady = "NOT READY";
constexpr const char* kChecking = "Checking the time";

// Logs a value out of range and goes on with the nearest allowed one: 30 hours become 23, and -1
// becomes 0.
int clampedPart(const char* name, int value, int max) {
    if (value < 0 || value > max) {
        eng::logError("DailyReward: {} must be from 0 to {}, not {}; using {}", name, max, value,
                      std::clamp(value, 0, max));
    }
    return std::clamp(value, 0, max);
}
} // namespace

// Ids only count upwards and are not reused after a removal, so an old id cannot remove a newer
// listener.
int DailyReward::addClaimListener(ClaimListener listener) {
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void DailyReward::removeClaimListener(int id) {
    std::erase_if(m_listeners, [id](const auto& l) { return l.first == id; });
}

void DailyReward::onStart() {
    // The waiting period must be a time of day.
    hours = clampedPart("hours", hours, 23);
    minutes = clampedPart("minutes", minutes, 59);
    seconds = clampedPart("seconds", seconds, 59);
    // An empty entry means nothing was ever claimed, so the reward opens without asking the
    // server. In the other case the button stays off until the check has answered.
    if (engine().prefs().getString(PrefKeys::kDailyTimer).empty()) {
        enableButton();
        return;
    }
    disableButton();
    CheckTime();
}

void DailyReward::onUpdate() {
    // Counts only between setUpWaitingPeriod and the end of the period. The flags keep the bar
    // still before the first server answer and after the countdown has run out.
    if (!_timerIsReady || _timerComplete || engine().prefs().getString(PrefKeys::kDailyTimer).empty()) {
        return;
    }
    // m_value is the share of the period that is left. With a period of 3600 seconds, a frame of
    // 0.018 seconds takes off 0.000005; with a period of zero the whole rest goes at once, which
    // avoids a division by zero.
    const double period = _endTime.totalSeconds();
    // Real seconds: the bar empties with the wall clock, whatever the game's time scale.
    m_value -= period > 0 ? engine().time().unscaledDeltaTime() / period : m_value;
    // The running value is a double because steps this small would be rounded noticeably in a
    // float near 1; the float is a copy for the bar.
    _value = static_cast<float>(m_value);
    showProgress();
    if (m_value <= 0.0) {
        eng::logInfo("==> Validating time to make sure no speed hack!");
        // Set before the check so that the following updates return early; otherwise each of them
        // would stop the running check and start another.
        _timerComplete = true;
        CheckTime();
    }
}

void DailyReward::rewardClicked() {
    // Read before anything below can change the state, so listeners learn whether the reward was
    // open at the moment of the click.
    const bool wasAvailable = m_state == State::Available;
    eng::logInfo("YOU EARN {} REWARDS", RewardToEarn);
    // Marks a claim whose server time is not known yet. The check started below replaces the mark
    // with the real time and date once the server has answered.
    engine().prefs().setString(PrefKeys::kDailyTimer, kStandby);
    // Listeners run after "Standby" is written, so a listener that saves makes the claim durable
    // together with what it grants.
    auto snapshot = m_listeners;
    // Goes through a copy, so a listener may add or remove listeners without disturbing the loop.
    // One removed meanwhile is still called this time.
    for (auto& [id, listener] : snapshot) {
        listener(RewardToEarn, wasAvailable);
    }
    CheckTime();
}

void DailyReward::CheckTime() {
    if (m_check) {
        stopRoutine(m_check);
    }
    m_check = startRoutine(checkTimeRoutine(this));
}

eng::Routine DailyReward::checkTimeRoutine(DailyReward* self) {
    self->disableButton();
    // Must follow disableButton, which writes its own label and sets the state to Waiting.
    self->setLabel(kChecking);
    self->setState(State::Checking);
    TimeManager* manager = TimeManager::sharedInstance(self->engine());
    if (!manager) {
        eng::logWarning("DailyReward: there is no TimeManager; the reward waits for the server time");
        co_return;
    }
    bool fetched = false;
    co_await manager->getTime(&fetched);
    self->m_check = 0;
    if (fetched) {
        self->decide();
    }
    // Without the server time nothing is decided: the button stays disabled, checking.
}

// Settles the state from the stored claim and the server's clock: no claim opens the reward, a
// standby mark starts the period, and a dated claim is compared by day first and by time only on
// the same day.
void DailyReward::decide() {
    TimeManager* manager = TimeManager::sharedInstance(engine());
    auto serverTime = manager ? TimeSpan::parseTimeOfDay(manager->getCurrentTimeNow()) : std::nullopt;
    if (!serverTime) {
        return;
    }
    eng::Preferences& prefs = engine().prefs();
    const std::string stored = prefs.getString(PrefKeys::kDailyTimer);
    if (stored.empty()) {
        enableButton(); // never claimed
        return;
    }
    if (stored == kStandby) {
        // Time and date are written as a pair, because later checks need both to place the claim.
        prefs.setString(PrefKeys::kDailyTimer, manager->getCurrentTimeNow());
        prefs.setInt(PrefKeys::kDailyDate, manager->getCurrentDateNow());
        setUpWaitingPeriod(*serverTime);
        return;
    }
    const CalendarDate storedDate = decodeDateNumber(prefs.getInt(PrefKeys::kDailyDate, 0));
    if (!TimeSpan::parseTimeOfDay(stored) || !storedDate.valid()) {
        restartPeriodNow("the saved claim time '" + stored + "' or date " +
                         std::to_string(prefs.getInt(PrefKeys::kDailyDate, 0)) + " is damaged");
        return;
    }
    const CalendarDate serverDate = decodeDateNumber(manager->getCurrentDateNow());
    // Only a time of day is stored, so elapsed time can be worked out only within one date. A
    // claim at 23:50 with a period of six hours is therefore open again after midnight.
    if (serverDate > storedDate) {
        enableButton(); // a later day: available again, whatever is left of the period
    } else if (serverDate == storedDate) {
        setUpWaitingPeriod(*serverTime);
    } else {
        // The server date lies before the claim, so nothing is decided: the button stays disabled
        // and the label keeps the checking text.
        eng::logWarning("error with date");
    }
}

void DailyReward::restartPeriodNow(const std::string& why) {
    // Damaged saved state: neither a free reward nor a reward lost for good, but one waiting period
    // from now.
    eng::logError("DailyReward: {}; a new waiting period starts now", why);
    engine().prefs().setString(PrefKeys::kDailyTimer, kStandby);
    // This second pass ends in the standby branch, which returns before the test for damaged
    // values, so the two methods do not call each other endlessly.
    decide();
}

// Works out how much of the period is left on the day of the claim. Claimed at 10:00:00 with a
// period of two hours, a server time of 10:30:00 leaves 5400 of 7200 seconds, so m_value is 0.75;
// at 12:00:00 the reward opens.
void DailyReward::setUpWaitingPeriod(const TimeSpan& serverTime) {
    _startTime =
        TimeSpan::parseTimeOfDay(engine().prefs().getString(PrefKeys::kDailyTimer)).value_or(serverTime);
    // A length of time here, not a clock time, despite being built from hours, minutes and
    // seconds.
    _endTime = TimeSpan::fromHms(hours, minutes, seconds);
    const TimeSpan elapsed = serverTime - _startTime;
    _remainingTime = _endTime - elapsed;
    const double period = _endTime.totalSeconds();
    m_value = period > 0 ? _remainingTime.totalSeconds() / period : 0.0;
    _value = static_cast<float>(m_value);
    showProgress();
    if (elapsed >= _endTime) {
        _timerComplete = true;
        enableButton();
    } else {
        // Reset for each new period, since the previous one left it true and onUpdate would not
        // count.
        _timerComplete = false;
        disableButton();
        _timerIsReady = true;
    }
}

void DailyReward::enableButton() {
    if (eng::Button* button = timerButton.get()) {
        button->setInteractable(true);
    }
    setLabel(kClaim);
    setState(State::Available);
}

void DailyReward::disableButton() {
    if (eng::Button* button = timerButton.get()) {
        button->setInteractable(false);
    }
    setLabel(kNotReady);
    setState(State::Waiting);
}

void DailyReward::setLabel(const std::string& text) {
    if (eng::Label* label = timeLabel.get()) {
        label->setText(text);
    }
}

void DailyReward::showProgress() {
    if (eng::UiImage* bar = _progress.get()) {
        bar->setFillAmount(_value);
    }
}

void DailyReward::setState(State value) {
    m_state = value;
    // The text is a copy of m_state for the registered field; the code itself compares only
    // m_state, so both are set here together.
    state = value == State::Available ? "Available" : value == State::Checking ? "Checking" : "Waiting";
}

void DailyReward::describe(eng::TypeBuilder<DailyReward>& t) {
    t.name("DailyReward")
        .field("timeLabel", &DailyReward::timeLabel)
        .field("timerButton", &DailyReward::timerButton)
        .field("_progress", &DailyReward::_progress)
        .field("hours", &DailyReward::hours)
        .field("minutes", &DailyReward::minutes)
        .field("seconds", &DailyReward::seconds)
        .field("RewardToEarn", &DailyReward::RewardToEarn)
        .field("_startTime", &DailyReward::_startTime)
        .field("_endTime", &DailyReward::_endTime)
        .field("_remainingTime", &DailyReward::_remainingTime)
        .field("_value", &DailyReward::_value)
        .field("_timerComplete", &DailyReward::_timerComplete)
        .field("_timerIsReady", &DailyReward::_timerIsReady)
        .field("state", &DailyReward::state);
    t.op("rewardClicked", &DailyReward::rewardClicked).op("CheckTime", &DailyReward::CheckTime);
}

} // namespace game
