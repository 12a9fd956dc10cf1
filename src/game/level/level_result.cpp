/*
 * Works out the result of a run and writes it into the end dialogs. onStart records the coins held
 * at the beginning, and onUpdate keeps calling timer() so that the time limit is read as early as
 * possible. levelCompleted compares the present coins and time with those two values, so both must
 * be taken before the run changes them.
 */
#include "game/level/level_result.h"

#include "engine/core/engine.h"
#include "engine/platform/preferences.h"
#include "game/level/ride_quality.h"
#include "game/level/timer.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"

#include <algorithm>
#include <string>

namespace game {

namespace {
std::string bestKey(int level) {
    return std::string(PrefKeys::kBestStarsPrefix) + std::to_string(level);
}
} // namespace

// One incident with 0.25 of the time left gives 1 + 1 = 2 points and two stars. No incident with
// 0.1 left gives 2 + 0 and also two stars, while three incidents with 0.1 left give no points and
// still one star.
int LevelResult::starRating(int incidents, float timeShareLeft) {
    const int ridePoints = incidents <= 0 ? 2 : incidents <= 2 ? 1 : 0;
    const int timePoints = timeShareLeft >= 0.4f ? 2 : timeShareLeft >= 0.2f ? 1 : 0;
    const int points = ridePoints + timePoints;
    return points >= 4 ? 3 : points >= 2 ? 2 : 1;
}

int LevelResult::bestStars(eng::Engine& engine, int level) {
    // The clamp keeps a stored value outside the star range from reaching callers.
    return std::clamp(engine.prefs().getInt(bestKey(level), 0), 0, 3);
}

void LevelResult::onStart() {
    m_coinsAtStart = engine().prefs().getInt(PrefKeys::kCoinsInHand, PrefKeys::kDefaultCoins);
    if (!ride) {
        ride = eng::Ref<RideQuality>(getComponent<RideQuality>());
    }
}

Timer* LevelResult::timer() {
    if (!m_timer) {
        m_timer = eng::Ref<Timer>(engine().findObjectOfType<Timer>());
        if (Timer* t = m_timer.get()) {
            // The limit is read once, when the timer is first found, because the same field later
            // holds the time left.
            m_timeLimit = t->TimeToFinishThisLev; // found before the countdown moves
        }
    }
    return m_timer.get();
}

void LevelResult::onUpdate() {
    timer();
}

void LevelResult::levelCompleted() {
    Timer* t = timer();
    const float left = t ? std::max(0.0f, t->TimeToFinishThisLev) : 0.0f;
    // Without a known limit the share is 0, which also avoids a division by zero; the ride alone
    // then decides the stars.
    const float share = m_timeLimit > 0.0f ? left / m_timeLimit : 0.0f;
    const RideQuality* r = ride.get();
    m_stars = starRating(r ? r->incidents() : 0, share);
    m_coinsEarned = std::max(0, GameContants::coinsInHand - m_coinsAtStart);
    if (eng::Label* coins = coinsText.get()) {
        coins->setText("COINS EARNED  " + std::to_string(m_coinsEarned));
    }
    if (eng::Label* time = timeText.get()) {
        auto [minutes, seconds] = Timer::countdownText(left);
        time->setText("TIME LEFT  " + minutes + ":" + seconds);
    }
    for (size_t i = 0; i < stars.size(); ++i) {
        if (eng::UiImage* star = stars[i].get()) {
            star->setColor(static_cast<int>(i) < m_stars ? starOn : starOff);
        }
    }
    const int level = GameContants::currentLevel;
    // Only a strictly better rating is written, so an equal or worse run leaves the preferences
    // untouched.
    if (GameContants::isLevelIndex(level) && m_stars > bestStars(engine(), level)) {
        engine().prefs().setInt(bestKey(level), m_stars);
        engine().prefs().save();
    }
}

void LevelResult::levelFailed(const std::string& reason) {
    if (eng::Label* text = failedText.get()) {
        text->setText(reason);
    }
}

void LevelResult::describe(eng::TypeBuilder<LevelResult>& t) {
    t.name("LevelResult").field("coinsText", &LevelResult::coinsText);
    t.field("timeText", &LevelResult::timeText).field("failedText", &LevelResult::failedText);
    t.field("stars", &LevelResult::stars).field("starOn", &LevelResult::starOn);
    t.field("starOff", &LevelResult::starOff).field("ride", &LevelResult::ride);
    t.op("lastStars", &LevelResult::lastStars).op("coinsEarned", &LevelResult::coinsEarned);
}

} // namespace game
