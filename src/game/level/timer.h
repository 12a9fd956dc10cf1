#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

#include <string>
#include <utility>

namespace game {

class HUD;

/// The level's countdown: runs while GameContants::Timer is set, shows the remaining minutes and
/// seconds, and fails the level through the HUD when the time is up.
class Timer : public eng::Component {
public:
    /// Remaining time, seconds.
    float TimeToFinishThisLev = 120.0f;
    eng::Ref<eng::Label> Minutes_Text;
    eng::Ref<eng::Label> Seconds_Text;
    eng::Ref<HUD> mHUD;

    void onStart() override;
    void onUpdate() override;

    /// The two texts shown for `remainingSeconds`: minutes and seconds of the remaining whole seconds
    /// (a started second counts), each at least two digits, never below "00".
    static std::pair<std::string, std::string> countdownText(float remainingSeconds);

    static void describe(eng::TypeBuilder<Timer>& t);

private:
    void showTime();
    long m_shownWhole = -1; // the whole seconds m_shown was made for
    std::pair<std::string, std::string> m_shown;
};

} // namespace game
