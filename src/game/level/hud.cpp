/*
 * Runs the level's dialogs, engine start, coin display, sound and control settings, and the door
 * sequence at bus stops. Dialogs asked for through the WithDelay methods pass through
 * requestDialog() and open one frame later in showDialogWithDelay(), which picks the method for
 * the dialog's id. The flags m_engineStarted, m_levelEnded and m_paused, together with the count
 * of pending dialogs, decide isDriving(), which gates the automatic pause. Pausing sets the
 * engine's time scale to 0, so each way out of a pause has to set it back to 1. Settings and
 * progress are shared with other scenes through GameContants and the preferences.
 */
#include "game/level/hud.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/saturating.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/bus/vehicle_controller.h"
#include "game/level/level_calls.h"
#include "game/level/level_result.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"
#include "game/state/scene_names.h"
#include "game/state/sound_manager.h"

namespace game {

namespace {

constexpr int kSoundButton = 0;
constexpr int kSoundFailed = 1;
constexpr int kSoundComplete = 2;
constexpr int kSoundDoorOpen = 3;
constexpr int kSoundDoorClose = 4;
constexpr int kMusicGameplay = 1;
// Highest level index that still pays a reward and unlocks another level; showNextLevel() uses the
// same limit to return to the start-up scene.
constexpr int kLastPayingLevel = 8;
constexpr int kRateUsLevel = 2;
constexpr int kLevelReward = 500;

void show(const eng::ObjectRef& ref, bool visible) {
    if (eng::GameObject* o = ref.get()) {
        o->setActive(visible);
    }
}

void setSprite(const eng::ObjectRef& ref, const std::vector<std::string>& sprites, int index) {
    eng::GameObject* o = ref.get();
    // An index outside the list leaves the current sprite in place, so an unfilled sprite list
    // does no harm.
    if (!o || index < 0 || index >= static_cast<int>(sprites.size())) {
        return;
    }
    if (auto* image = o->getComponent<eng::UiImage>()) {
        image->setSprite(sprites[index]);
    }
}

// The selected-mode mark is the image on the button's first child.
void markControlButton(const eng::ObjectRef& ref, bool marked) {
    eng::GameObject* o = ref.get();
    if (!o || o->childCount() == 0) {
        return;
    }
    if (auto* image = o->child(0)->getComponent<eng::UiImage>()) {
        image->setEnabled(marked);
    }
}

} // namespace

void HUD::onStart() {
    if (!currentVehicle) {
        if (eng::GameObject* player = engine().findWithTag("Player")) {
            currentVehicle = eng::Ref<eng::DrivableVehicle>(player->getComponent<eng::DrivableVehicle>());
        }
        // A missing bus is only logged. The rest of the HUD keeps working because the methods that
        // use the vehicle check for null.
        if (!currentVehicle) {
            eng::logWarning("HUD: no vehicle controller on an object tagged Player");
        }
    }
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlayMusic(kMusicGameplay);
    }
    // Applies the control mode kept in GameContants from an earlier scene. The two calls after it
    // pass false, so they refresh the button sprites without toggling anything.
    ChangeVehicleControls(GameContants::vehicleControls);
    MusicOnOffBTN(false);
    SoundOnOffBTN(false);
    TotalCoinsInHande();
}

// --- dialog requests ---

void HUD::showLevelObjectiveDialogWithDelay(float) {
    GameContants::currentGameState = 0;
    requestDialog(Dialogs::Objective);
}

void HUD::showLevelPausedDialogWithDelay(float) {
    playSound(kSoundButton);
    // A second pause request is dropped while paused, and none may cover the end dialog. The click
    // sound comes first, so the button answers even then.
    if (m_levelEnded || m_paused) {
        return;
    }
    GameContants::currentGameState = 0;
    requestDialog(Dialogs::Paused);
}

void HUD::showLevelFailedDialogWithDelay(float) {
    if (m_levelEnded) {
        return;
    }
    // Set on the request, not when the dialog opens a frame later, so the first outcome wins: a
    // bus that fails and reaches the last checkpoint in the same frame gets only one result.
    m_levelEnded = true;
    GameContants::currentGameState = 0;
    requestDialog(Dialogs::Failed);
}

void HUD::setFailReason(const std::string& reason) {
    // The reason is frozen once the level has ended, so a later zone cannot change the text of a
    // failure already under way. An empty reason keeps the previous one.
    if (!m_levelEnded && !reason.empty()) {
        m_failReason = reason;
    }
}

void HUD::showLevelCompleteDialogWithDelay(float) {
    if (m_levelEnded) {
        return;
    }
    m_levelEnded = true;
    GameContants::Timer = false; // the countdown cannot fail a finished level
    GameContants::currentGameState = 0;
    requestDialog(Dialogs::Complete);
}

void HUD::showLevelRateUsDialogWithDelay(float) {
    GameContants::currentGameState = 0;
    requestDialog(Dialogs::RateUs);
}

void HUD::requestDialog(Dialogs id) {
    // Counting the request at once makes isDriving() false during the frame before the dialog
    // opens, so losing focus in that gap does not queue a second pause.
    ++m_pendingDialogs;
    startRoutine(showDialogWithDelay(0, id));
}

eng::Routine HUD::showDialogWithDelay(float, Dialogs ID) {
    // One frame, not game seconds: a paused level (time scale 0) still gets its dialog.
    co_await eng::nextFrame();
    --m_pendingDialogs;
    show(dialogPanel, true);
    switch (ID) {
    case Dialogs::Objective:
        showLevelObjectiveDialog();
        break;
    case Dialogs::Paused:
        showLevelPausedDialog();
        break;
    case Dialogs::Failed:
        showLevelFailedDialog();
        break;
    case Dialogs::Complete:
        showLevelCompleteDialog();
        break;
    case Dialogs::RateUs:
        showLevelRateUsDialog();
        break;
    }
}

// --- opening dialogs ---

void HUD::hideDialogsExcept(const eng::ObjectRef& keep) {
    for (const eng::ObjectRef* d : {&levelObjectiveDialog, &levelPausedDialog, &levelFailedDialog,
                                    &levelCompleteDialog, &rateUSDialog}) {
        // Compares the resolved objects, so an empty `keep` hides every dialog that is set;
        // gameResumed() relies on this.
        if (d->get() != keep.get()) {
            show(*d, false);
        }
    }
}

void HUD::showLevelObjectiveDialog() {
    hideDialogsExcept(levelObjectiveDialog);
    if (eng::Label* text = objectiveTxt.get();
        text && GameContants::isLevelIndex(GameContants::currentLevel)) {
        text->setText(GameContants::objectivesText[GameContants::currentLevel]);
    }
    show(levelObjectiveDialog, true);
}

void HUD::showLevelPausedDialog() {
    if (m_levelEnded) {
        return; // the end dialog asked for after this pause wins
    }
    hideDialogsExcept(levelPausedDialog);
    show(levelPausedDialog, true);
    m_paused = true;
    engine().time().setTimeScale(0);
    // The wish for no ads holds for one pause only: it is read and reset to true here, so after a
    // pause caused by losing focus, the next one from the button asks for ads again.
    const bool withAd = m_pauseAdWanted;
    m_pauseAdWanted = true;
    if (withAd) {
        LevelCalls::requestAd("ShowBannerViewTopRightCorner");
        LevelCalls::requestAd("ShowRectAngleAdd");
        LevelCalls::requestAd("ShowGamePausedAdd");
    }
}

void HUD::showLevelFailedDialog() {
    hideDialogsExcept(levelFailedDialog);
    // The level may fail while a pause is open or pending, so both the flag and the stopped time
    // are undone before the result is shown.
    m_paused = false;
    engine().time().setTimeScale(1);
    playSound(kSoundFailed);
    if (LevelResult* result = getComponent<LevelResult>()) {
        result->levelFailed(m_failReason);
    }
    show(levelFailedDialog, true);
    LevelCalls::requestAd("ShowBannerViewTopRightCorner");
    LevelCalls::requestAd("ShowRectAngleAdd");
    LevelCalls::requestAd("ShowGameFaillScreenAdd");
}

void HUD::showLevelCompleteDialog() {
    hideDialogsExcept(levelCompleteDialog);
    m_paused = false;
    engine().time().setTimeScale(1);
    playSound(kSoundComplete);
    const int level = GameContants::currentLevel;
    // Pays only for the newest unlocked level. Finishing level 2 with UnlockedLevel at 3 raises it
    // to 4 and adds 500 coins; finishing level 2 again compares 3 with 4 and pays nothing. The
    // last payment is for index 8 with UnlockedLevel at 9.
    if (level + 1 == GameContants::UnlockedLevel && level <= kLastPayingLevel) {
        GameContants::UnlockedLevel += 1;
        GameContants::coinsInHand = eng::saturatingAdd(GameContants::coinsInHand, kLevelReward);
        eng::Preferences& prefs = engine().prefs();
        prefs.setInt(PrefKeys::kCoinsInHand, GameContants::coinsInHand);
        prefs.setInt(PrefKeys::kUnlockedLevels, GameContants::UnlockedLevel);
        // One save after both values, so the reward and the unlocked level are written together.
        prefs.save();
    }
    if (LevelResult* result = getComponent<LevelResult>()) {
        result->levelCompleted();
    }
    show(levelCompleteDialog, true);
    // The rating dialog hides no other, so it opens on top of the complete dialog, which is still
    // there when the player closes it.
    if (level == kRateUsLevel) {
        showLevelRateUsDialog();
    }
    LevelCalls::requestAd("ShowRectAngleAdd");
    LevelCalls::requestAd("ShowGameCompleteScreenAdd");
}

void HUD::showLevelRateUsDialog() {
    if (eng::Label* text = rateUsTxt.get()) {
        text->setText("Do you want to rate us?");
    }
    show(rateUSDialog, true);
}

// --- leaving dialogs ---

void HUD::gameResumed() {
    GameContants::currentGameState = 1;
    LevelCalls::requestAd("HideRectAngleAdd");
    hideDialogsExcept({});
    show(dialogPanel, false);
    LevelCalls::requestAd("HideBannerView");
    // m_levelEnded is left alone: after an ended level isDriving() stays false even if this is
    // called.
    m_paused = false;
    engine().time().setTimeScale(1);
}

void HUD::openLoadingScreen() {
    engine().scenes().loadScene(SceneNames::kLoadingIndex);
}

void HUD::gameRestart() {
    playSound(kSoundButton);
    // The scene loaded next is the loading scene; the real destination is left in currentScene,
    // which is set before the load is requested.
    GameContants::currentScene = SceneNames::kGameplayIndex;
    openLoadingScreen();
    LevelCalls::requestAd("HideRectAngleAdd");
    LevelCalls::requestAd("HideBannerView");
    // Restart is reachable from the pause dialog, where time stands still; without this the next
    // scene would start with time scale 0.
    engine().time().setTimeScale(1);
}

void HUD::showHomeScreen() {
    playSound(kSoundButton);
    GameContants::currentScene = SceneNames::kStartUpIndex;
    openLoadingScreen();
    engine().time().setTimeScale(1);
    LevelCalls::requestAd("HideRectAngleAdd");
    LevelCalls::requestAd("HideBannerView");
    LevelCalls::requestAd("ShowBackToMainMenuScreenAdd");
}

void HUD::showNextLevel() {
    LevelCalls::requestAd("HideRectAngleAdd");
    LevelCalls::requestAd("HideBannerView");
    playSound(kSoundButton);
    // From level 8 the player goes on to level 9; from level 9 there is no next level and the
    // start-up scene follows.
    if (GameContants::currentLevel > kLastPayingLevel) {
        GameContants::currentScene = SceneNames::kStartUpIndex;
    } else {
        GameContants::currentLevel += 1;
        GameContants::currentScene = SceneNames::kGameplayIndex;
    }
    openLoadingScreen();
    engine().time().setTimeScale(1);
}

void HUD::CloseCurrentDialog(eng::GameObject* currentDialog) {
    playSound(kSoundButton);
    if (currentDialog) {
        currentDialog->setActive(false);
    }
}

void HUD::RateUs(eng::GameObject* currentDialog) {
    playSound(kSoundButton);
    CloseCurrentDialog(currentDialog);
    const std::string host = engine().configString("store/host", "https://play.google.com");
    const std::string id = engine().configString("store/packageId", "");
    engine().app().openUrl(host + "/store/apps/details?id=" + id);
}

// --- engine, coins, sound, controls ---

eng::GameObject* HUD::bus() const {
    eng::DrivableVehicle* v = currentVehicle.get();
    return v ? &v->gameObject() : nullptr;
}

eng::Rigidbody* HUD::busBody() const {
    eng::GameObject* b = bus();
    return b ? b->getComponent<eng::Rigidbody>() : nullptr;
}

VehicleController* HUD::busController() const {
    eng::GameObject* b = bus();
    VehicleController* c = b ? b->getComponent<VehicleController>() : nullptr;
    // Warns only when there is a bus without the component; with no bus at all the result is null
    // without a message, as onStart() has already reported that.
    if (b && !c) {
        eng::logWarning("HUD: the bus '{}' has no VehicleController; its doors stay as they are", b->path());
    }
    return c;
}

bool HUD::isDriving() const {
    // All four conditions matter: a pending dialog already counts as not driving, although the bus
    // may still be moving in that frame.
    return m_engineStarted && !m_levelEnded && !m_paused && m_pendingDialogs == 0;
}

void HUD::StartVehicleEngine() {
    playSound(kSoundButton);
    eng::DrivableVehicle* vehicle = currentVehicle.get();
    // The component is enabled before it is allowed to drive and before the message goes out. The
    // HUD switches its panels even without a vehicle.
    if (vehicle) {
        vehicle->setEnabled(true);
    }
    show(pauseBTN, true);
    show(startEngineBTN, false);
    show(vehicleControlsPanel, true);
    if (vehicle) {
        vehicle->canBeDriven = true;
        // An engine already running gets no second start message, so pressing the button again
        // does not start it twice.
        if (!vehicle->engineRunning()) {
            vehicle->gameObject().sendMessage("StartEngine");
        }
    }
    m_engineStarted = true;
    // The countdown is released only here, so time spent on the objective dialog does not count
    // against the player.
    GameContants::Timer = true;
}

void HUD::TotalCoinsInHande() {
    // The stored value replaces the one in memory, so code that changes coinsInHand must write the
    // preference before calling this.
    GameContants::coinsInHand = engine().prefs().getInt(PrefKeys::kCoinsInHand, PrefKeys::kDefaultCoins);
    if (eng::Label* label = TotalEarnedCoins.get()) {
        label->setText(std::to_string(GameContants::coinsInHand));
    }
}

void HUD::MusicOnOffBTN(bool isToggleRequrired) {
    playSound(kSoundButton);
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        return;
    }
    // With true the toggle's return value picks the sprite; with false the current state does, 1
    // for on and 0 for off. Both music buttons get the same sprite so that they agree.
    const int index = isToggleRequrired ? sound->ToggleMusicVolum() : (sound->isMusicOnOff() ? 1 : 0);
    setSprite(musicBTN, musicOfOnSprites, index);
    setSprite(music2BTN, musicOfOnSprites, index);
}

void HUD::SoundOnOffBTN(bool isToggleRequrired) {
    playSound(kSoundButton);
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        return;
    }
    const int index = isToggleRequrired ? sound->ToggleSoundVolum() : (sound->isSoundOnOff() ? 1 : 0);
    setSprite(soundBTn, soundOfOnSprites, index);
    setSprite(sound2BTN, soundOfOnSprites, index);
}

void HUD::ChangeVehicleControls(int controlID) {
    playSound(kSoundButton);
    GameContants::vehicleControls = controlID;
    eng::ControlScheme scheme;
    // Id 0 is the steering wheel, 1 is tilt and 2 is the touch buttons. Any other id returns
    // before the scheme, the steering flags and the button marks are touched.
    switch (controlID) {
    case 0:
        scheme = eng::ControlScheme::SteeringWheel;
        break;
    case 1:
        scheme = eng::ControlScheme::Tilt;
        break;
    case 2:
        scheme = eng::ControlScheme::TouchButtons;
        break;
    default:
        return;
    }
    if (eng::MobileDrivingControls* controls = mobileButtonsScript.get()) {
        controls->setScheme(scheme);
    }
    // Both flags are written each time, so choosing one mode clears the other; with touch buttons
    // both are false.
    eng::VehicleSettings::steerWithTilt = controlID == 1;
    eng::VehicleSettings::steerWithWheel = controlID == 0;
    markControlButton(steeringBTN, controlID == 0);
    markControlButton(accelerationBTN, controlID == 1);
    markControlButton(rightLeftBTN, controlID == 2);
}

void HUD::playSound(int soundID) const {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySound(soundID);
    }
}

// --- bus stops ---

void HUD::FilledParkingSprite(float val, float maxVal) {
    eng::UiImage* image = parkingSprite.get();
    if (!image) {
        return;
    }
    if (val > 0) {
        image->gameObject().setActive(true);
        // A wait of 1.5 out of 2 fills the bar to 0.75. A maximum of 0 shows a full bar instead of
        // dividing by zero.
        image->setFillAmount(maxVal > 0 ? val / maxVal : 1.0f);
    } else {
        image->gameObject().setActive(false);
    }
}

void HUD::showDoorOpenBTN() {
    playSound(kSoundDoorOpen);
    if (eng::UiImage* image = parkingSprite.get()) {
        image->gameObject().setActive(false);
    }
    if (eng::Rigidbody* body = busBody()) {
        // A kinematic body is not moved by forces or collisions, so the bus holds its place while
        // the doors are open. showDoorCloseBTN() must follow to undo this, the hand brake and the
        // hidden controls.
        body->setKinematic(true);
    }
    if (auto* controls = getComponent<eng::MobileDrivingControls>()) {
        controls->pressHandBrake();
    }
    if (VehicleController* doors = busController()) {
        doors->OpenDoors();
    }
    show(vehicleControlsPanel, false);
    show(parkingCam, true);
}

void HUD::showDoorCloseBTN() {
    playSound(kSoundDoorClose);
    if (auto* controls = getComponent<eng::MobileDrivingControls>()) {
        controls->releaseHandBrake();
    }
    if (VehicleController* doors = busController()) {
        doors->CloseDoors();
    }
    show(vehicleControlsPanel, true);
    show(parkingCam, false);
    if (eng::Rigidbody* body = busBody()) {
        // Physics takes the bus back last, after the brake is released, the doors are told to
        // close and the driving view is restored.
        body->setKinematic(false);
    }
}

// --- leaving the app ---

void HUD::onApplicationFocus(bool focused) {
    // Leaving the app may raise both this and onApplicationPause(). The first one leaves a pending
    // dialog, which makes isDriving() false, so the second adds no further pause.
    if (!focused && isDriving()) {
        pauseLevel(false);
    }
}

void HUD::onApplicationPause(bool paused) {
    if (paused && isDriving()) {
        pauseLevel(false);
    }
}

void HUD::pauseLevel(bool withAdvertisement) {
    // Unlike the pause button's path this plays no click, and the flag tells
    // showLevelPausedDialog() whether to ask for ads. m_paused itself is set only when that dialog
    // opens.
    m_pauseAdWanted = withAdvertisement;
    GameContants::currentGameState = 0;
    // Stop at once: the window may not get another frame until the player comes back.
    engine().time().setTimeScale(0);
    requestDialog(Dialogs::Paused);
}

void HUD::describe(eng::TypeBuilder<HUD>& t) {
    // Fields and operations are registered under string names that are separate from the member
    // pointers, so a renamed member keeps its registered name as long as the string stays.
    t.name("HUD").field("currentVehicle", &HUD::currentVehicle);
    t.field("mobileButtonsScript", &HUD::mobileButtonsScript).field("dialogPanel", &HUD::dialogPanel);
    t.field("levelCompleteDialog", &HUD::levelCompleteDialog)
        .field("levelFailedDialog", &HUD::levelFailedDialog);
    t.field("levelPausedDialog", &HUD::levelPausedDialog);
    t.field("levelObjectiveDialog", &HUD::levelObjectiveDialog).field("rateUSDialog", &HUD::rateUSDialog);
    t.field("objectiveTxt", &HUD::objectiveTxt).field("rateUsTxt", &HUD::rateUsTxt);
    t.field("pauseBTN", &HUD::pauseBTN).field("startEngineBTN", &HUD::startEngineBTN);
    t.field("vehicleControlsPanel", &HUD::vehicleControlsPanel).field("parkingCam", &HUD::parkingCam);
    t.field("musicBTN", &HUD::musicBTN).field("music2BTN", &HUD::music2BTN);
    t.field("soundBTn", &HUD::soundBTn).field("sound2BTN", &HUD::sound2BTN);
    t.field("steeringBTN", &HUD::steeringBTN).field("accelerationBTN", &HUD::accelerationBTN);
    t.field("rightLeftBTN", &HUD::rightLeftBTN).field("parkingSprite", &HUD::parkingSprite);
    t.field("musicOfOnSprites", &HUD::musicOfOnSprites).field("soundOfOnSprites", &HUD::soundOfOnSprites);
    t.field("TotalEarnedCoins", &HUD::TotalEarnedCoins);
    t.op("showLevelObjectiveDialogWithDelay", &HUD::showLevelObjectiveDialogWithDelay);
    t.op("showLevelPausedDialogWithDelay", &HUD::showLevelPausedDialogWithDelay);
    t.op("showLevelFailedDialogWithDelay", &HUD::showLevelFailedDialogWithDelay);
    t.op("showLevelCompleteDialogWithDelay", &HUD::showLevelCompleteDialogWithDelay);
    t.op("showLevelRateUsDialogWithDelay", &HUD::showLevelRateUsDialogWithDelay);
    t.op("showLevelObjectiveDialog", &HUD::showLevelObjectiveDialog);
    t.op("showLevelPausedDialog", &HUD::showLevelPausedDialog);
    t.op("showLevelFailedDialog", &HUD::showLevelFailedDialog);
    t.op("showLevelCompleteDialog", &HUD::showLevelCompleteDialog);
    t.op("showLevelRateUsDialog", &HUD::showLevelRateUsDialog);
    t.op("gameResumed", &HUD::gameResumed).op("gameRestart", &HUD::gameRestart);
    t.op("showHomeScreen", &HUD::showHomeScreen).op("showNextLevel", &HUD::showNextLevel);
    t.op("CloseCurrentDialog", &HUD::CloseCurrentDialog).op("RateUs", &HUD::RateUs);
    t.op("StartVehicleEngine", &HUD::StartVehicleEngine).op("TotalCoinsInHande", &HUD::TotalCoinsInHande);
    t.op("MusicOnOffBTN", &HUD::MusicOnOffBTN).op("SoundOnOffBTN", &HUD::SoundOnOffBTN);
    t.op("ChangeVehicleControls", &HUD::ChangeVehicleControls);
    t.op("FilledParkingSprite", &HUD::FilledParkingSprite);
    t.op("showDoorOpenBTN", &HUD::showDoorOpenBTN).op("showDoorCloseBTN", &HUD::showDoorCloseBTN);
    t.op("setFailReason", &HUD::setFailReason).op("failReason", &HUD::failReason);
    t.op("levelEnded", &HUD::levelEnded).op("paused", &HUD::paused).op("isDriving", &HUD::isDriving);
}

} // namespace game
