#include "game/game_types.h"

#include "engine/core/registry.h"

namespace game {

void registerGameTypes(eng::Registry& registry) { (void)registry; }

} // namespace game
