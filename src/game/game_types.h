#pragma once

namespace eng {
class Registry;
}

namespace game {

/// Registers every game component type and the game's static operations.
void registerGameTypes(eng::Registry& registry);

} // namespace game
