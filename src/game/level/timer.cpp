/*
 * Counts the level's remaining seconds down while the shared GameContants::Timer flag is set, and
 * reports a failure to the HUD once they are used up. Starting fills in missing references and
 * shows the time at once, so the labels are right even before the flag is set. Both the displayed
 * text and the decision to format it again go through the same rounding to whole seconds.
 */
#include "game/level/timer.h"

#include "engine/core/engine.h"
#include "game/level/hud.h"
#include "game/state/game_contants.h"

#include <cmath>
#include <fmt/format.h>

namespace game {

namespace {

eng::Label* labelTagged(eng::Engine& engine, const char* tag) {
    eng::GameObject* o = engine.findWithTag(tag);
    return o ? o->getComponent<eng::Label>() : nullptr;
}

/// The remaining whole seconds shown (a started second counts), never below 0.
long wholeSeconds(float remainingSeconds) {
    // A NaN or infinite float has no valid conversion to long, so it counts as 0. For example 61.2
    // rounds up to 62, which countdownText splits into "01" and "02".
    if (std::isfinite(remainingSeconds) && remainingSeconds > 0) {
        return static_cast<long>(std::ceil(remainingSeconds));
    }
    return 0;
}

} // namespace

std::pair<std::string, std::string> Timer::countdownText(float remainingSeconds) {
    const long whole = wholeSeconds(remainingSeconds);
    return {fmt::format("{:02d}", whole / 60), fmt::format("{:02d}", whole % 60)};
}

void Timer::onStart() {
    // References already set are kept; only empty ones are looked up by tag.
    if (!mHUD) {
        if (eng::GameObject* o = engine().findWithTag("HUD")) {
            mHUD = eng::Ref<HUD>(o->getComponent<HUD>());
        }
    }
    if (!Minutes_Text) {
        Minutes_Text = eng::Ref<eng::Label>(labelTagged(engine(), "Minutes_Text"));
    }
    if (!Seconds_Text) {
        Seconds_Text = eng::Ref<eng::Label>(labelTagged(engine(), "Seconds_Text"));
    }
    showTime();
}

void Timer::onUpdate() {
    if (!GameContants::Timer) {
        return;
    }
    // Tested before the subtraction, so the update that crosses zero still shows 00:00 and the
    // failure follows on the next one. Clearing the flag keeps the failure from being raised again
    // on every later update.
    if (TimeToFinishThisLev <= 0) {
        GameContants::Timer = false;
        if (HUD* hud = mHUD.get()) {
            hud->setFailReason("Time ran out before the route was done.");
            hud->showLevelFailedDialogWithDelay(0);
        }
    }
    TimeToFinishThisLev -= static_cast<float>(engine().time().deltaTime());
    showTime();
}

void Timer::showTime() {
    // The texts change once a second; formatted again only then.
    if (const long whole = wholeSeconds(TimeToFinishThisLev); whole != m_shownWhole) {
        m_shown = countdownText(TimeToFinishThisLev);
        m_shownWhole = whole;
    }
    if (eng::Label* m = Minutes_Text.get()) {
        m->setText(m_shown.first);
    }
    if (eng::Label* s = Seconds_Text.get()) {
        s->setText(m_shown.second);
    }
}

void Timer::describe(eng::TypeBuilder<Timer>& t) {
    t.name("Timer").field("TimeToFinishThisLev", &Timer::TimeToFinishThisLev);
    t.field("Minutes_Text", &Timer::Minutes_Text).field("Seconds_Text", &Timer::Seconds_Text);
    t.field("mHUD", &Timer::mHUD);
}

} // namespace game
