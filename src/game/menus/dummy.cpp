/*
 * Makes a single call to the loading indicator when started.
 */
#include "game/menus/dummy.h"

#include "game/state/loading_indicator.h"

namespace game {

void dummy::onStart() {
    LoadingIndicator::StartLoadingIndicator(6, "SampleScene");
}

} // namespace game
