#pragma once
#include "engine/core/registry.h"

namespace game {

/// Keeps the text label on its object showing the player's coin balance, so a menu that is opened
/// again later in a run shows the coins the player has (the menu controller writes the label only
/// at the first start of a run and after a purchase).
class CoinsInHandLabel : public eng::Component {
public:
    void onStart() override;
    void onUpdate() override;
    static void describe(eng::TypeBuilder<CoinsInHandLabel>& t) { t.name("CoinsInHandLabel"); }

private:
    void follow();
    /// The balance the label shows, once it has been written.
    int m_shown = 0;
    bool m_written = false;
};

} // namespace game
