#pragma once
#include "engine/core/registry.h"

namespace eng {
class Collider;
}

namespace game {

class HUD;

/// A coin on the route: pays 20 coins once, saved at once, to the bus that drives through it.
class CoinsCollector final : public eng::Component {
public:
    eng::Ref<HUD> mHUD;

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;

    static void describe(eng::TypeBuilder<CoinsCollector>& t);

private:
    bool m_collected = false; // several colliders may enter in the step before the coin is gone
};

} // namespace game
