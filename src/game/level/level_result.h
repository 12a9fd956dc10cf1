#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"

#include <string>
#include <vector>

namespace game {

class RideQuality;
class Timer;

/// The results in the level's end dialogs. The complete dialog shows the coins earned in this run
/// (pick-ups and the level's reward), the time left and one to three stars for the ride quality and
/// the time; the best rating of each level is saved under "BestStars_<level>" (made durable at
/// once, like the coins). The failed dialog says why the level failed.
class LevelResult : public eng::Component {
public:
    eng::Ref<eng::Label> coinsText;
    eng::Ref<eng::Label> timeText;
    eng::Ref<eng::Label> failedText;
    /// The three star images, in order.
    std::vector<eng::Ref<eng::UiImage>> stars;
    eng::Color starOn{1.0f, 0.82f, 0.2f, 1.0f};
    eng::Color starOff{1.0f, 1.0f, 1.0f, 0.22f};
    /// The ride's incidents; found on the same object when empty.
    eng::Ref<RideQuality> ride;

    /// Stars for a ride with `incidents` incidents that finished with `timeShareLeft` (0..1) of the
    /// time limit left: a smooth ride (no incident) earns two points, one or two incidents one; 40 %
    /// of the time left earns two points, 20 % one. Four points give three stars, two give two.
    static int starRating(int incidents, float timeShareLeft);
    /// The saved best rating of `level` (0 when none).
    static int bestStars(eng::Engine& engine, int level);

    /// Fills the complete dialog and saves a better rating. Called by the HUD as the dialog opens.
    void levelCompleted();
    /// Writes the reason into the failed dialog. Called by the HUD as the dialog opens.
    void levelFailed(const std::string& reason);

    int lastStars() const { return m_stars; }
    int coinsEarned() const { return m_coinsEarned; }

    void onStart() override;
    void onUpdate() override;
    static void describe(eng::TypeBuilder<LevelResult>& t);

private:
    Timer* timer();

    int m_coinsAtStart = 0;
    float m_timeLimit = 0.0f;
    eng::Ref<Timer> m_timer;
    int m_stars = 0;
    int m_coinsEarned = 0;
};

} // namespace game
