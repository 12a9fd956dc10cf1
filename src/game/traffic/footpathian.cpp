/*
 * Entering a marker copies its rotation and sets a flag that blocks further turns until a marker
 * is left.
 */
#include "game/traffic/footpathian.h"

#include "engine/physics/collider.h"

namespace game {

void Footpathian::onTriggerEnter(eng::Collider& other) {
    if (isMoveOnRightPosition || !other.gameObject().compareTag(kNavPathTag)) {
        return;
    }
    isMoveOnRightPosition = true;
    transform().setLocalRotation(other.transform().localRotation());
    // PedestrianWalker compares this count with the last one it saw, then sets off along the new
    // forward.
    ++m_turns;
}

void Footpathian::onTriggerExit(eng::Collider& other) {
    if (other.gameObject().compareTag(kNavPathTag)) {
        isMoveOnRightPosition = false;
    }
}

void Footpathian::describe(eng::TypeBuilder<Footpathian>& t) {
    t.name("Footpathian").field("isMoveOnRightPosition", &Footpathian::isMoveOnRightPosition);
    t.op("turnCount", &Footpathian::turnCount);
}

} // namespace game
