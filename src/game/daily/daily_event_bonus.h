#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "game/daily/daily_event_timer.h"

#include <string>

namespace game {

/// The menu's daily event: bonus coins that can be collected once a day while the event's window is
/// open. Collect() is bound to the event's button; the day is the server's date, kept under
/// "DailyEventBonusDate".
class DailyEventBonus : public eng::Component {
public:
    eng::Ref<DailyEventTimer> eventTimer;
    int coins = 250;
    /// Tells what the button gives, or that today's bonus has been collected.
    eng::Ref<eng::Label> statusLabel;
    /// The menu's coin label, showing the new balance.
    eng::Ref<eng::Label> coinsLabel;

    void onUpdate() override;

    void Collect();
    /// True when the bonus of the server's current date has been collected.
    bool collectedToday() const;

    static void describe(eng::TypeBuilder<DailyEventBonus>& t);

private:
    void setStatus(const std::string& text);
};

} // namespace game
