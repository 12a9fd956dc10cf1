#include "game/state/progress_save.h"

#include "engine/core/engine.h"
#include "engine/platform/preferences.h"

namespace game {

namespace {
const char kProgressSave = 0; // its address is the key that coalesces the requests of a frame
} // namespace

void saveProgressAtEndOfFrame(eng::Engine& engine) {
    engine.atEndOfFrame(&kProgressSave, [&engine] { engine.prefs().save(); });
}

} // namespace game
