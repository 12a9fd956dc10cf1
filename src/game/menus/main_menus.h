#pragma once
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/state/bus_models.h"

#include <string>
#include <vector>

namespace game {

/// The main menu's controller: the main, level, bus and settings panels, the loading overlay after
/// Play, the showroom buses, the coin label, the music, sound and control-mode buttons and the
/// menu's back key. Its operations are bound to the menu scene's buttons.
class MainMenus : public eng::Component {
public:
    /// Seconds the loading overlay covers the main panel after Play.
    static constexpr double kLoadingOverlaySeconds = 3.5;

    eng::ObjectRef mainMenu;
    eng::ObjectRef levelSelectionMenu;
    eng::ObjectRef vehicleSelectionMenu;
    eng::ObjectRef settingMenu;
    eng::ObjectRef commonBG;
    eng::ObjectRef LoadingScreen;
    /// Carousel: child 0 the level picture, child 1 the title picture, child 2 the lock overlay.
    eng::ObjectRef levels;
    eng::ObjectRef vehicleLock;
    /// Level tiles in level order; child 1 of each is its lock overlay.
    std::vector<eng::ObjectRef> Lev;
    std::vector<eng::ObjectRef> Vehicles;
    std::vector<std::string> vehiclesNames = busNames();
    std::vector<std::string> levelSprites;
    std::vector<std::string> levelImageSprites;
    eng::Ref<eng::Label> vehicleName;
    eng::Ref<eng::Label> cointInHandTxt;
    /// Its parent object is the price badge.
    eng::Ref<eng::Label> coinsRequiredForBuyVehicle;
    eng::ObjectRef musicBTN;
    eng::ObjectRef soundBTN;
    eng::ObjectRef steeringBTN;
    eng::ObjectRef accelerationBTN;
    eng::ObjectRef rightLeftBTN;
    /// Index 0 the "off" picture, 1 the "on" picture.
    std::vector<std::string> soundOfOnSprites;
    std::vector<std::string> musicOfOnSprites;
    eng::Ref<eng::Button> NextButton;
    bool is2DMenu = true;
    /// Opens on the level selection (with the highest unlocked level chosen) instead of the main
    /// panel: the menu as the level-selection scene shows it.
    bool startOnLevelSelection = false;

    void onStart() override;
    void onUpdate() override;

    // Main panel and level selection.
    void PlayGame();
    void LateCalling();
    void SelectedLevelNo(int NO);
    void NextLevel();
    void PrevLevel();
    void SelectLevel();
    void MoreGames();
    void RateUs();
    void ExistGame();
    void BackKeyPressed();

    // Bus selection and purchase.
    void NextVehicle();
    void PreviousVehicle();
    void SelectVehicle();

    // Settings, control modes and presentation.
    void showSettingMenu();
    void closeSettingMenu();
    void MusicOnOffBTN(bool isToggleRequrired);
    void SoundOnOffBTN(bool isToggleRequrired);
    void ChangeVehicleControls(int controlID);
    void SwitchMenuMode();

    /// The store addresses the two store links open (from the edition settings).
    std::string moreGamesUrl() const;
    std::string rateUsUrl() const;

    static void describe(eng::TypeBuilder<MainMenus>& t);

private:
    void showLevel();
    void showVehicle();
    void refreshVehicleBadge();
    void setCoinsLabel();
    void setToggleSprite(const eng::ObjectRef& button, const std::vector<std::string>& sprites, int state);
    int vehicleCount() const;
};

} // namespace game
