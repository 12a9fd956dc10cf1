/*
 * Sets IsRotate when a collider with the marker tag enters and clears it when one leaves; the flag
 * keeps no count, so the latest such event decides its value.
 */
#include "game/bus/bus_door_checking.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"

namespace game {

namespace {
constexpr const char* kNoDoorTag = "DoorDoesNotExists";
}

void BusDoorChecking::onTriggerEnter(eng::Collider& other) {
    eng::logInfo("What Happend THere");
    if (other.gameObject().compareTag(kNoDoorTag)) {
        IsRotate = true;
    }
}

void BusDoorChecking::onTriggerExit(eng::Collider& other) {
    eng::logInfo("On Trigger Exit Happend THere");
    if (other.gameObject().compareTag(kNoDoorTag)) {
        IsRotate = false;
    }
}

} // namespace game
