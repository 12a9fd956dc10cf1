#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

/// A door-area trigger: IsRotate is true while a "DoorDoesNotExists" marker is inside the zone.
class BusDoorChecking : public eng::Component {
public:
    bool IsRotate = false;

    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    static void describe(eng::TypeBuilder<BusDoorChecking>& t) {
        t.name("BusDoorChecking").field("IsRotate", &BusDoorChecking::IsRotate);
    }
};

} // namespace game
