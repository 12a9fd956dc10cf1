#pragma once
#include "engine/core/registry.h"

namespace game {

/// Writes "{quality}:FPS = {rate}" into the on-screen text of its own object every half second: the
/// graphics quality level and the mean of the per-frame rates of the period, with two decimals and
/// the locale's decimal separator. Without a text on its object it disables itself.
class fps : public eng::Component {
public:
    float updateInterval = 0.5f;
    /// Sum of the per-frame rates of the current period.
    float accum = 0.0f;
    /// Frames of the current period.
    float frames = 0.0f;
    /// Seconds left in the current period.
    float timeleft = 0.0f;
    /// The graphics quality level, read at the start.
    int quality = 0;

    void onStart() override;
    void onUpdate() override;

    /// "{quality}:FPS = {rate}" with two decimals and `decimalPoint` as the separator.
    static std::string formatRate(int quality, float rate, char decimalPoint);
    /// The decimal separator of the user's locale ('.' when it cannot be read).
    static char localeDecimalPoint();

    static void describe(eng::TypeBuilder<fps>& t);

private:
    char m_decimalPoint = '.';
};

} // namespace game
