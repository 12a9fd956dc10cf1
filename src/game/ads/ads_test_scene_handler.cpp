/*
 * Forwards the test scene's three buttons and keeps no state: two go straight to static
 * AdInitializer calls for the rectangle ad, and the third loads the scene named by kNextScene
 * through the engine's scene manager.
 */
#include "game/ads/ads_test_scene_handler.h"

#include "engine/core/engine.h"
#include "engine/scene/scene_manager.h"
#include "game/ads/ad_initializer.h"

namespace game {

void AdsTestSceneHandler::ShowRectAngleAds() {
    AdInitializer::ShowRectAngleAdd();
}

void AdsTestSceneHandler::HideRectAngleAds() {
    AdInitializer::HideRectAngleAdd();
}

void AdsTestSceneHandler::BackButtonPressed() {
    engine().scenes().loadScene(kNextScene);
}

void AdsTestSceneHandler::describe(eng::TypeBuilder<AdsTestSceneHandler>& t) {
    t.name("AdsTestSceneHandler");
    t.op("ShowRectAngleAds", &AdsTestSceneHandler::ShowRectAngleAds)
        .op("HideRectAngleAds", &AdsTestSceneHandler::HideRectAngleAds)
        .op("BackButtonPressed", &AdsTestSceneHandler::BackButtonPressed);
}

} // namespace game
