#pragma once
#include "engine/core/registry.h"

#include <vector>

namespace eng {
class MeshRenderer;
}

namespace game {

/// A bus of the menu's showroom: paints its body parts in the colour of bus number `vehicle`, the
/// colour the level gives the bus the player drives.
class ShowroomBus : public eng::Component {
public:
    int vehicle = 0;
    /// The renderers that take the body colour.
    std::vector<eng::Ref<eng::MeshRenderer>> parts;

    void onCreated() override;

    static void describe(eng::TypeBuilder<ShowroomBus>& t);
};

} // namespace game
