#pragma once
#include <string>

namespace eng {
class Engine;
}

namespace game {

namespace SceneNames {
inline constexpr const char* kMainMenu = "MainMenu";
inline constexpr const char* kLevelSelection = "LevelSelection";
inline constexpr const char* kInGameLoading = "ZorvInGameLoading";
inline constexpr const char* kAdsTestScene = "AdsTestScene";
inline constexpr int kStartUpIndex = 0;
inline constexpr int kGameplayIndex = 1;
inline constexpr int kLoadingIndex = 2;
} // namespace SceneNames

/// Opens a scene whose name came from data or the preferences store. A name that is not in the scene
/// table is logged as an error and the main menu opens instead.
void openCheckedScene(eng::Engine& engine, const std::string& name);

} // namespace game
