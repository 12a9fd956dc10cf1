#include "game/game_types.h"

#include "engine/core/registry.h"
#include "game/state/loading.h"
#include "game/state/loading_indicator.h"
#include "game/state/sound_manager.h"
#include "game/state/zorv_application.h"
#include "game/state/zorv_start_loading.h"

namespace game {

void registerGameTypes(eng::Registry& registry) {
    registry.add<SoundManager>();
    // Scene flow.
    registry.add<ZorvStartLoading>();
    registry.add<ZorvInGameLoading>();
    registry.add<Loading>();
    registry.add<LoadingIndicator>();
    registry.addStatic("ZorvApplication", "LoadLevel", &ZorvApplication::LoadLevel);
    registry.addStatic("LoadingIndicator", "StartLoadingIndicator", &LoadingIndicator::StartLoadingIndicator);
}

} // namespace game
