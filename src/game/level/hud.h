#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "engine/vehicle/driving_controls.h"
#include "game/level/dialogs.h"

#include <string>
#include <vector>

namespace game {

class VehicleController;

/// Everything on screen during a level: the objective, pause, failed, complete and rate-us dialogs
/// and the buttons that leave them, the coins label, start-engine and pause, the driving controls and
/// the control mode, the music and sound toggles, and the doors and stay progress at bus stops. The
/// complete and failed dialogs end the level; a level ends once, whatever asks for it again.
///
/// Pausing (the pause button, or losing the window's focus while driving) stops game time until
/// gameResumed(); only the pause button asks for an advertisement.
class HUD final : public eng::Component {
public:
    eng::Ref<eng::DrivableVehicle> currentVehicle;
    eng::Ref<eng::MobileDrivingControls> mobileButtonsScript;
    eng::ObjectRef dialogPanel;
    eng::ObjectRef levelCompleteDialog;
    eng::ObjectRef levelFailedDialog;
    eng::ObjectRef levelPausedDialog;
    eng::ObjectRef levelObjectiveDialog;
    eng::ObjectRef rateUSDialog;
    eng::Ref<eng::Label> objectiveTxt;
    eng::Ref<eng::Label> rateUsTxt;
    eng::ObjectRef pauseBTN;
    eng::ObjectRef startEngineBTN;
    eng::ObjectRef vehicleControlsPanel;
    eng::ObjectRef parkingCam;
    eng::ObjectRef musicBTN;
    eng::ObjectRef music2BTN;
    eng::ObjectRef soundBTn;
    eng::ObjectRef sound2BTN;
    eng::ObjectRef steeringBTN;
    eng::ObjectRef accelerationBTN;
    eng::ObjectRef rightLeftBTN;
    eng::Ref<eng::UiImage> parkingSprite;
    std::vector<std::string> musicOfOnSprites;
    std::vector<std::string> soundOfOnSprites;
    eng::Ref<eng::Label> TotalEarnedCoins;

    void onStart() override;
    void onApplicationFocus(bool focused) override;
    void onApplicationPause(bool paused) override;

    // Dialog requests: the dialog opens on the next frame, whatever delay is passed.
    void showLevelObjectiveDialogWithDelay(float delay);
    void showLevelPausedDialogWithDelay(float delay);
    void showLevelFailedDialogWithDelay(float delay);
    void showLevelCompleteDialogWithDelay(float delay);
    void showLevelRateUsDialogWithDelay(float delay);

    void showLevelObjectiveDialog();
    void showLevelPausedDialog();
    void showLevelFailedDialog();
    void showLevelCompleteDialog();
    void showLevelRateUsDialog();

    // Leaving a dialog.
    void gameResumed();
    void gameRestart();
    void showHomeScreen();
    void showNextLevel();
    void CloseCurrentDialog(eng::GameObject* currentDialog);
    void RateUs(eng::GameObject* currentDialog);

    void StartVehicleEngine();
    void TotalCoinsInHande();
    void MusicOnOffBTN(bool isToggleRequrired);
    void SoundOnOffBTN(bool isToggleRequrired);
    void ChangeVehicleControls(int controlID);

    // Bus stops.
    void FilledParkingSprite(float val, float maxVal);
    void showDoorOpenBTN();
    void showDoorCloseBTN();

    /// Why the level is about to fail, shown in the failed dialog; ignored once the level has ended.
    void setFailReason(const std::string& reason);
    const std::string& failReason() const { return m_failReason; }

    /// True once the complete or failed dialog has been asked for in this run.
    bool levelEnded() const { return m_levelEnded; }
    /// True while the level is paused by the pause dialog (game time stopped).
    bool paused() const { return m_paused; }
    /// True between the engine start and the end of the level, with no dialog up or coming.
    bool isDriving() const;

    static void describe(eng::TypeBuilder<HUD>& t);

private:
    eng::Routine showDialogWithDelay(float delay, Dialogs ID);
    void requestDialog(Dialogs id);
    void hideDialogsExcept(const eng::ObjectRef& keep);
    void pauseLevel(bool withAdvertisement);
    void openLoadingScreen();
    void leaveLevel();
    void playSound(int soundID) const;
    eng::GameObject* bus() const;
    eng::Rigidbody* busBody() const;
    VehicleController* busController() const;

    bool m_levelEnded = false;
    bool m_engineStarted = false;
    bool m_paused = false;
    bool m_pauseAdWanted = true;
    int m_pendingDialogs = 0;
    std::string m_failReason = "The bus did not make it.";
};

} // namespace game
