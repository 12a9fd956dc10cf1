#pragma once
#include "engine/core/registry.h"

namespace game {

/// Menu buttons that hand straight over to the ad mediator's store, social and privacy actions.
class MainMenuButtons : public eng::Component {
public:
    void MoreAppsButtonClick();
    void RateUsButtonClick();
    void FBButtonClick();
    void TwitterButtonClick();
    void GPlusButtonClick();
    void PrivacyPolicyButtonClick();

    static void describe(eng::TypeBuilder<MainMenuButtons>& t);
};

/// A button that opens the ad test scene through the in-game loading scene.
class MainMenuHandler : public eng::Component {
public:
    void LoadAdsTestSceneWithLoadingScreen();

    static void describe(eng::TypeBuilder<MainMenuHandler>& t) {
        t.name("MainMenuHandler");
        t.op("LoadAdsTestSceneWithLoadingScreen", &MainMenuHandler::LoadAdsTestSceneWithLoadingScreen);
    }
};

} // namespace game
