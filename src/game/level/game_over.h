#pragma once
#include "engine/core/registry.h"

#include <string>

namespace eng {
class Collider;
}

namespace game {

class HUD;

/// A zone that fails the level when the bus enters it; the failed dialog gives `reason`.
class GameOver : public eng::Component {
public:
    eng::Ref<HUD> HUD_Script;
    std::string reason = "The bus drove into a closed road.";

    void onTriggerEnter(eng::Collider& other) override;

    static void describe(eng::TypeBuilder<GameOver>& t);
};

} // namespace game
