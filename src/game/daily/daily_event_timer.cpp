/*
 * Compares server time with a daily window and drives a button and a countdown label from the
 * result. A check runs as a routine that stores the time and raises timerSet; the next update
 * evaluates it, chooses a countdown and starts counting in the same pass. A countdown that reaches
 * zero asks for a new check instead of deciding by itself. The text in state is what
 * isInsideWindow reads, so it must change together with the countdown flags.
 */
#include "game/daily/daily_event_timer.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/daily/time_manager.h"

namespace game {

namespace {
constexpr const char* kChecking = "Checking the time";
constexpr const char* kOver = "Event is over, comeback tomorrow";
constexpr const char* kStartingSoon = "Starting Soon : ";
constexpr const char* kStarted = "Event Started! Time Remaining : ";
} // namespace

void DailyEventTimer::onStart() {
    auto start = TimeSpan::parseTimeOfDay(StartTime);
    auto end = TimeSpan::parseTimeOfDay(EndTime);
    // Both times must parse. Otherwise CheckTime returns at once from then on, so no check can
    // open the event.
    m_windowValid = start && end;
    if (!m_windowValid) {
        eng::logError("DailyEventTimer: StartTime '{}' and EndTime '{}' must be times of day (HH:mm:ss); "
                      "the event stays closed",
                      StartTime, EndTime);
        setInteractable(false);
        setLabel(kChecking);
        return;
    }
    eventStartTime = *start;
    eventEndTime = *end;
    CheckTime();
}

void DailyEventTimer::CheckTime() {
    if (!m_windowValid) {
        return;
    }
    // Stops the earlier check first, so two routines do not both write currentTime and timerSet.
    if (m_check) {
        stopRoutine(m_check);
    }
    m_check = startRoutine(checkTimeRoutine(this));
}

eng::Routine DailyEventTimer::checkTimeRoutine(DailyEventTimer* self) {
    self->state = "Checking";
    self->setInteractable(false);
    self->setLabel(kChecking);
    TimeManager* manager = TimeManager::sharedInstance(self->engine());
    if (!manager) {
        eng::logWarning("DailyEventTimer: there is no TimeManager; the event waits for the server time");
        co_return;
    }
    bool fetched = false;
    // The flag is a local of the coroutine, so it lives in the coroutine's frame and its address
    // stays valid during the wait.
    co_await manager->getTime(&fetched);
    self->m_check = 0;
    // Looked up again because the wait can last many frames, and the pointer fetched before it may
    // be out of date.
    manager = TimeManager::sharedInstance(self->engine());
    auto now = manager && fetched ? TimeSpan::parseTimeOfDay(manager->getCurrentTimeNow()) : std::nullopt;
    if (!now) {
        co_return; // without the server time nothing is decided
    }
    self->currentTime = *now;
    // Only hands the result over; onUpdate does the evaluating.
    self->timerSet = true;
}

void DailyEventTimer::onUpdate() {
    if (timerSet) {
        evaluate();
    }
    if (countIsReady) {
        countDown(kStartingSoon, false, &countIsReady);
    }
    if (countIsReady2) {
        countDown(kStarted, true, &countIsReady2);
    }
}

// Both edges count as inside. With a window from 18:00:00 to 21:00:00, a time of 19:30:00 leaves
// 1.5 hours, so tcounter becomes 5,400,000. The times are compared within a single day, so the
// start must not be later than the end.
void DailyEventTimer::evaluate() {
    if (eventStartTime <= currentTime && currentTime <= eventEndTime) {
        _remainingTime = eventEndTime - currentTime;
        tcounter = _remainingTime.totalMilliseconds();
        countIsReady2 = true;
        state = "Inside";
    } else if (currentTime < eventStartTime) {
        _remainingTime = eventStartTime - currentTime;
        tcounter = _remainingTime.totalMilliseconds();
        countIsReady = true;
        state = "Before";
    } else {
        setInteractable(false);
        setLabel(kOver);
        state = "After";
    }
}

void DailyEventTimer::countDown(const char* prefix, bool interactable, bool* running) {
    // Clearing this keeps evaluate from running again on the next update, which would set tcounter
    // back to the value of the last check and freeze the countdown.
    timerSet = false;
    // The delta is in seconds and the counter in milliseconds. Unscaled time keeps the countdown
    // at real speed when the game is slowed or paused.
    tcounter -= engine().time().unscaledDeltaTime() * 1000.0;
    Timeformat = TimeSpan::fromMilliseconds(tcounter).countdownText();
    setLabel(prefix + Timeformat);
    setInteractable(interactable);
    if (tcounter <= 0) {
        *running = false;
        // The running flag is cleared before this, so the countdown does not go on below zero
        // while the server time is fetched. The new answer decides which phase follows.
        CheckTime();
    }
}

void DailyEventTimer::setInteractable(bool value) {
    if (eng::Button* button = timerButton.get()) {
        button->setInteractable(value);
    }
}

void DailyEventTimer::setLabel(const std::string& text) {
    if (eng::Label* label = timeLabel.get()) {
        label->setText(text);
    }
}

void DailyEventTimer::describe(eng::TypeBuilder<DailyEventTimer>& t) {
    t.name("DailyEventTimer")
        .field("timerButton", &DailyEventTimer::timerButton)
        .field("timeLabel", &DailyEventTimer::timeLabel)
        .field("StartTime", &DailyEventTimer::StartTime)
        .field("EndTime", &DailyEventTimer::EndTime)
        .field("eventStartTime", &DailyEventTimer::eventStartTime)
        .field("eventEndTime", &DailyEventTimer::eventEndTime)
        .field("currentTime", &DailyEventTimer::currentTime)
        .field("_remainingTime", &DailyEventTimer::_remainingTime)
        .field("tcounter", &DailyEventTimer::tcounter)
        .field("Timeformat", &DailyEventTimer::Timeformat)
        .field("timerSet", &DailyEventTimer::timerSet)
        .field("countIsReady", &DailyEventTimer::countIsReady)
        .field("countIsReady2", &DailyEventTimer::countIsReady2)
        .field("state", &DailyEventTimer::state);
    t.op("CheckTime", &DailyEventTimer::CheckTime);
}

} // namespace game
