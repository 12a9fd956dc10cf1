#pragma once
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/daily/time_span.h"

#include <string>

namespace game {

/// A button enabled only inside a daily window of server time (StartTime to EndTime, both edges
/// inside), with a countdown to the window's start or end; each countdown that runs out checks the
/// server time again. What the button does is wired in the scene.
class DailyEventTimer : public eng::Component {
public:
    eng::Ref<eng::Button> timerButton;
    eng::Ref<eng::Label> timeLabel;
    /// The window as times of day, "HH:mm:ss".
    std::string StartTime;
    std::string EndTime;
    TimeSpan eventStartTime;
    TimeSpan eventEndTime;
    /// Server time of day of the last check.
    TimeSpan currentTime;
    TimeSpan _remainingTime;
    /// The running countdown, in milliseconds.
    double tcounter = 0;
    /// The last countdown text.
    std::string Timeformat;
    bool timerSet = false;
    bool countIsReady = false;
    bool countIsReady2 = false;
    /// "Checking", "Before", "Inside" or "After" (for the console).
    std::string state = "Checking";

    void onStart() override;
    void onUpdate() override;

    /// Starts a time check (stopping one that still runs).
    void CheckTime();
    /// True while the window is open (the countdown to its end runs).
    bool isInsideWindow() const { return state == "Inside"; }

    static void describe(eng::TypeBuilder<DailyEventTimer>& t);

private:
    static eng::Routine checkTimeRoutine(DailyEventTimer* self);
    void evaluate();
    void countDown(const char* prefix, bool interactable, bool* running);
    void setInteractable(bool value);
    void setLabel(const std::string& text);

    bool m_windowValid = false;
    eng::RoutineId m_check = 0;
};

} // namespace game
