#pragma once
#include "engine/core/registry.h"

namespace eng {
class Collider;
}

namespace game {

class HUD;

/// A zone that fails the level when the bus enters it.
class GameOver : public eng::Component {
public:
    eng::Ref<HUD> HUD_Script;

    void onTriggerEnter(eng::Collider& other) override;

    static void describe(eng::TypeBuilder<GameOver>& t);
};

} // namespace game
