#pragma once
#include "engine/core/registry.h"

namespace game {

/// The rectangle-ad test buttons and the way on to the banner test scene.
class AdsTestSceneHandler : public eng::Component {
public:
    static constexpr const char* kNextScene = "AdViewScene";

    void ShowRectAngleAds();
    void HideRectAngleAds();
    /// Opens the scene "AdViewScene".
    void BackButtonPressed();

    static void describe(eng::TypeBuilder<AdsTestSceneHandler>& t);
};

} // namespace game
