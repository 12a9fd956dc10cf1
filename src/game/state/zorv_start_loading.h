#pragma once
#include "engine/core/registry.h"

namespace game {

/// The start-up scene's forwarder: lets the start-up animation play, then opens the main menu.
class ZorvStartLoading : public eng::Component {
public:
    std::string SceneToLoad = "MainMenu";
    float AnimationTime = 1.0f;

    void onStart() override;
    void StartLoading();

    static void describe(eng::TypeBuilder<ZorvStartLoading>& t);
};

} // namespace game
