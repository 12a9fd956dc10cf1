/*
 * Resolves the ad networks through the engine current at each call, caching nothing.
 */
#include "game/ads/ad_support.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"

namespace game {

eng::AdSandbox* currentAdSandbox() {
    eng::Engine* e = eng::Engine::current();
    return e ? eng::AdSandbox::find(*e) : nullptr;
}

} // namespace game
