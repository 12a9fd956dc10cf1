/*
 * Forwards menu button presses to static calls, keeping no state and checking no result: the
 * store, social and privacy buttons go to AdInitializer, the ad test button to ZorvApplication.
 */
#include "game/menus/main_menu_buttons.h"

#include "game/ads/ad_initializer.h"
#include "game/state/scene_names.h"
#include "game/state/zorv_application.h"

namespace game {

void MainMenuButtons::MoreAppsButtonClick() {
    AdInitializer::MoreAppsButtonPress();
}

void MainMenuButtons::RateUsButtonClick() {
    AdInitializer::RateUsButtonPress();
}

void MainMenuButtons::FBButtonClick() {
    AdInitializer::FBButtonClick();
}

void MainMenuButtons::TwitterButtonClick() {
    AdInitializer::TwitterButtonClick();
}

void MainMenuButtons::GPlusButtonClick() {
    AdInitializer::GPlusButtonClick();
}

void MainMenuButtons::PrivacyPolicyButtonClick() {
    AdInitializer::PrivacyPolicyButtonClick();
}

// Operation names are strings, separate from the methods they point to, so renaming a method does
// not rename its registered operation.
void MainMenuButtons::describe(eng::TypeBuilder<MainMenuButtons>& t) {
    t.name("MainMenuButtons");
    t.op("MoreAppsButtonClick", &MainMenuButtons::MoreAppsButtonClick);
    t.op("RateUsButtonClick", &MainMenuButtons::RateUsButtonClick);
    t.op("FBButtonClick", &MainMenuButtons::FBButtonClick);
    t.op("TwitterButtonClick", &MainMenuButtons::TwitterButtonClick);
    t.op("GPlusButtonClick", &MainMenuButtons::GPlusButtonClick);
    t.op("PrivacyPolicyButtonClick", &MainMenuButtons::PrivacyPolicyButtonClick);
}

// The scene is requested through ZorvApplication::LoadLevel, whereas MainMenus opens the loading
// scene through the scene manager itself.
void MainMenuHandler::LoadAdsTestSceneWithLoadingScreen() {
    ZorvApplication::LoadLevel(SceneNames::kAdsTestScene);
}

} // namespace game
