#pragma once
#include "engine/core/registry.h"

namespace eng {
class Collider;
}

namespace game {

class HUD;

/// One link of a level's checkpoint chain: the bus entering it activates the next checkpoint, and
/// the last one completes the level.
class CheckPointController final : public eng::Component {
public:
    eng::ObjectRef nextCheckPoint;
    eng::Ref<HUD> mHUD;

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;

    static void describe(eng::TypeBuilder<CheckPointController>& t);
};

} // namespace game
