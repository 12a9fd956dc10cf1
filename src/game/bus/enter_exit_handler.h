#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

/// Holds a reference to the player for scenes that name it; no behaviour of its own.
class EnterExitHandler : public eng::Component {
public:
    eng::ObjectRef playerRefrence;

    static void describe(eng::TypeBuilder<EnterExitHandler>& t) {
        t.name("EnterExitHandler").field("playerRefrence", &EnterExitHandler::playerRefrence);
    }
};

} // namespace game
