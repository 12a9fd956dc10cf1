#include "game/menus/coins_in_hand_label.h"

#include "engine/ui/label.h"
#include "game/state/game_contants.h"

#include <string>

namespace game {

void CoinsInHandLabel::onStart() {
    follow();
}

void CoinsInHandLabel::onUpdate() {
    follow();
}

void CoinsInHandLabel::follow() {
    // Before the saved progress is restored there is no balance to show.
    if (!GameContants::isPrefInitialized || (m_written && m_shown == GameContants::coinsInHand)) {
        return;
    }
    if (auto* label = getComponent<eng::Label>()) {
        label->setText(std::to_string(GameContants::coinsInHand));
        m_shown = GameContants::coinsInHand;
        m_written = true;
    }
}

} // namespace game
