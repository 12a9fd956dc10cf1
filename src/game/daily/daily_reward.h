#pragma once
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "game/daily/time_span.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace game {

/// A claim button available once, then for a waiting period (hours, minutes, seconds) or until a
/// later calendar day, whichever comes first, both judged by the server time. The bar shows the
/// share of the period still left. The state lives in "_timer" and "_date". A claim is only
/// reported (the log line and the claim listeners); what it is worth is the scene's business.
class DailyReward : public eng::Component {
public:
    enum class State { Available, Checking, Waiting };

    eng::Ref<eng::Label> timeLabel;
    eng::Ref<eng::Button> timerButton;
    /// Its fill amount is the share of the waiting period still left.
    eng::Ref<eng::UiImage> _progress;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int RewardToEarn = 0;
    TimeSpan _startTime;
    TimeSpan _endTime;
    TimeSpan _remainingTime;
    float _value = 1.0f;
    bool _timerComplete = false;
    bool _timerIsReady = false;
    /// "Available", "Checking" or "Waiting" (for the console).
    std::string state = "Available";

    /// Called after each claim with the amount and whether the reward was available when claimed (a
    /// claim by code while it was not, e.g. from the console, is reported but worth nothing).
    using ClaimListener = std::function<void(int amount, bool wasAvailable)>;
    int addClaimListener(ClaimListener listener);
    void removeClaimListener(int id);

    void onStart() override;
    void onUpdate() override;

    void rewardClicked();
    /// Starts a time check (stopping one that still runs).
    void CheckTime();

    State currentState() const { return m_state; }

    static void describe(eng::TypeBuilder<DailyReward>& t);

private:
    static eng::Routine checkTimeRoutine(DailyReward* self);
    void decide();
    void setUpWaitingPeriod(const TimeSpan& serverTime);
    void restartPeriodNow(const std::string& why);
    void enableButton();
    void disableButton();
    void setLabel(const std::string& text);
    void showProgress();
    void setState(State state);

    State m_state = State::Available;
    eng::RoutineId m_check = 0;
    /// _value kept in double: a frame's share of a day-long period is below a float's step near 1.
    double m_value = 1.0;
    std::vector<std::pair<int, ClaimListener>> m_listeners;
    int m_nextListener = 1;
};

} // namespace game
