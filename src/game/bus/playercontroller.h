#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

/// Marks the player's object in scenes; no behaviour of its own.
class playercontroller : public eng::Component {
public:
    static void describe(eng::TypeBuilder<playercontroller>& t) { t.name("playercontroller"); }
};

} // namespace game
