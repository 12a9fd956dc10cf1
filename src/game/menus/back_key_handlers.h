#pragma once
#include "engine/core/registry.h"

#include <string>

namespace game {

/// What the three back-key components share: shortly after their scene starts they show or hide the
/// banner ad for the scene, and every frame they watch the back key (escape on desktop).
class BackKeyHandler : public eng::Component {
public:
    /// Delay after the scene start before the banner is shown or hidden.
    static constexpr double kBannerDelaySeconds = 0.1;

    bool ShowBannerInThisScene = false;

    void onStart() override;
    void onUpdate() override;
    void ShowingBannerStatus();

    /// Decides the banner kBannerDelaySeconds from now on a timer of `host`, an object that is
    /// active when the scene starts. A handler on a panel that is still hidden then (the main menu's
    /// sits on the loading overlay) gets no start of its own until the panel shows, yet its scene's
    /// banner is decided at the scene's start. Only the first call, or the handler's own start, counts.
    void decideBannerFrom(eng::Component& host);

protected:
    /// Adds the shared field and operation to a concrete handler's description.
    template <typename T>
    static void describeShared(eng::TypeBuilder<T>& t) {
        t.field("ShowBannerInThisScene", &BackKeyHandler::ShowBannerInThisScene);
        t.op("ShowingBannerStatus", &BackKeyHandler::ShowingBannerStatus);
    }

    virtual void backKeyPressed() = 0;

private:
    bool m_bannerDecisionStarted = false;
};

/// Back key quits the application.
class MainMenuBackHandler : public BackKeyHandler {
public:
    static void describe(eng::TypeBuilder<MainMenuBackHandler>& t);

protected:
    void backKeyPressed() override;
};

/// Back key opens `BackSceneName` directly (not through the loading screen).
class SelectionScreenBackHandler : public BackKeyHandler {
public:
    std::string BackSceneName = "MainMenu";
    static void describe(eng::TypeBuilder<SelectionScreenBackHandler>& t);

protected:
    void backKeyPressed() override;
};

/// Back key opens `BackSceneName` directly (not through the loading screen).
class GamePlaySceneBackHandler : public BackKeyHandler {
public:
    std::string BackSceneName = "LevelSelection";
    static void describe(eng::TypeBuilder<GamePlaySceneBackHandler>& t);

protected:
    void backKeyPressed() override;
};

} // namespace game
