/*
 * Drives the menu scene by switching panels on and off, from the main panel through level choice
 * and bus choice to the loading scene, with settings opened on top. The chosen level and bus, the
 * coins and the unlock state are statics of GameContants, so all the operations work on one shared
 * state rather than on copies in the component. Browsing may pass over locked entries: SelectLevel
 * falls back to an unlocked level, and SelectVehicle either starts with an owned bus or tries to
 * buy it. Progress must be loaded before onStart applies the control mode and shows the bus.
 */
#include "game/menus/main_menus.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/saturating.h"
#include "engine/input/input_system.h"
#include "engine/motion/simple_animation.h"
#include "engine/platform/app_services.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_image.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "game/ads/ad_initializer.h"
#include "game/menus/back_key_handlers.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"
#include "game/state/scene_names.h"
#include "game/state/sound_manager.h"

namespace game {

namespace {

// A reference that resolves to nothing is skipped, so the operations below still run in a scene
// that lacks some of the panels.
void setActive(const eng::ObjectRef& ref, bool active) {
    if (eng::GameObject* o = ref.get()) {
        o->setActive(active);
    }
}

// A missing object counts as inactive, which makes BackKeyPressed move on to its next case.
bool isActive(const eng::ObjectRef& ref) {
    eng::GameObject* o = ref.get();
    return o && o->activeSelf();
}

// Null means there is no parent to ask; callers either test the result or pass it to
// setImageSprite, which ignores null.
eng::GameObject* childOf(const eng::ObjectRef& ref, size_t index) {
    eng::GameObject* o = ref.get();
    return o ? o->child(index) : nullptr;
}

void setImageSprite(eng::GameObject* object, const std::string& sprite) {
    if (!object) {
        return;
    }
    if (auto* image = object->getComponent<eng::UiImage>()) {
        image->setSprite(sprite);
    }
}

void buttonSound() {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySound(0);
    }
}

// Purchases are stored under the prefix plus the zero-based bus index, so a change to this form
// would no longer match keys already saved.
std::string vehicleKey(int vehicle) {
    return PrefKeys::kVehicleStatusPrefix + std::to_string(vehicle);
}

// The range test has to come first: for index -1 the && stops there and the status table is not
// read.
bool isOwned(int vehicle) {
    return GameContants::isVehicleIndex(vehicle) && GameContants::UnlockedVehiclesStatus[vehicle];
}

} // namespace

void MainMenus::onStart() {
    setActive(mainMenu, true);
    setActive(LoadingScreen, false);
    // The menu's back-key handler may sit on a panel that stays hidden until Play; the banner of
    // the menu is still decided right after every start of the menu.
    if (auto* backKey = gameObject().getComponentInChildren<BackKeyHandler>(true)) {
        backKey->decideBannerFrom(*this);
    }
    // Loading comes ahead of the control mode, showroom and level steps below because they read
    // GameContants. When the flag is already set, the values in memory are kept.
    if (!GameContants::isPrefInitialized) {
        GameContants::LoadSavedProgress(engine().prefs());
        setCoinsLabel();
    }
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlayMusic(0);
    }
    if (eng::GameObject* first = gameObject().child(0)) {
        first->setActive(true);
    }
    // Applying the current mode once at start brings the steering flags and the button highlights
    // into line with it.
    ChangeVehicleControls(GameContants::vehicleControls);
    showVehicle();
    if (startOnLevelSelection) {
        setActive(levelSelectionMenu, true);
        // UnlockedLevel is a count, while SelectedLevelNo takes a zero-based index: with 3 levels
        // unlocked, index 2 is chosen, the highest open one.
        SelectedLevelNo(GameContants::UnlockedLevel - 1);
        setActive(mainMenu, false);
    }
}

void MainMenus::onUpdate() {
    if (eng::InputSystem::of(engine()).backKeyPressed()) {
        BackKeyPressed();
    }
}

// --- main panel and level selection ---

void MainMenus::PlayGame() {
    buttonSound();
    setActive(LoadingScreen, true);
    AdInitializer::StartGamePlay();
    // The delayed call is named by a string, so renaming LateCalling means changing it here and in
    // describe() too. The main panel stays active under the overlay until that call swaps the
    // panels 3.5 seconds later.
    invoke("LateCalling", kLoadingOverlaySeconds);
}

void MainMenus::LateCalling() {
    setActive(LoadingScreen, false);
    setActive(levelSelectionMenu, true);
    SelectedLevelNo(GameContants::UnlockedLevel - 1);
    setActive(mainMenu, false);
}

// Stores a zero-based level choice and brings the tile locks up to date in the same pass. With
// UnlockedLevel at 3, tiles 0 to 2 lose their lock and the later ones show it. The store sits
// inside the loop, so it takes at least one tile below UnlockedLevel.
void MainMenus::SelectedLevelNo(int NO) {
    buttonSound();
    if (!GameContants::isLevelIndex(NO)) {
        // A tile or call with an index outside the level table must not become the chosen level.
        eng::logWarning("MainMenus: level {} does not exist; the choice stays at level {}", NO,
                        GameContants::currentLevel);
    } else {
        for (size_t i = 0; i < Lev.size(); ++i) {
            eng::GameObject* lock = childOf(Lev[i], 1);
            if (static_cast<int>(i) < GameContants::UnlockedLevel) {
                GameContants::currentLevel = NO;
                if (lock) {
                    lock->setActive(false);
                }
            } else if (lock) {
                lock->setActive(true);
            }
        }
    }
    // Runs for a rejected index too, and judges the level that is then current. Choosing index 4
    // with 3 levels unlocked stores 4 but disables the button, since 4 < 3 is false.
    if (eng::Button* next = NextButton.get()) {
        next->setInteractable(GameContants::currentLevel < GameContants::UnlockedLevel);
    }
}

void MainMenus::NextLevel() {
    buttonSound();
    GameContants::currentLevel += 1;
    // Stepping on from the last index, kLevelCount - 1, wraps to 0. Locked levels are not skipped;
    // showLevel marks them with the lock overlay.
    if (GameContants::currentLevel > GameContants::kLevelCount - 1 || GameContants::currentLevel < 0) {
        GameContants::currentLevel = 0;
    }
    showLevel();
}

void MainMenus::PrevLevel() {
    buttonSound();
    GameContants::currentLevel -= 1;
    // Stepping back from level 0 gives -1, which wraps to the last level even if that one is still
    // locked.
    if (GameContants::currentLevel < 0 || GameContants::currentLevel > GameContants::kLevelCount - 1) {
        GameContants::currentLevel = GameContants::kLevelCount - 1;
    }
    showLevel();
}

// Redraws the carousel for the current level without changing the choice. Indices are zero-based
// and UnlockedLevel is a count, so with 3 unlocked, level 2 is open and level 3 shows the lock.
void MainMenus::showLevel() {
    buttonSound();
    const int level = GameContants::currentLevel;
    if (eng::GameObject* lock = childOf(levels, 2)) {
        lock->setActive(false);
        if (level >= GameContants::UnlockedLevel) {
            lock->setActive(true);
        }
    }
    // Each picture list is checked by its own size; when a list is too short for the level, the
    // picture shown before stays.
    if (level >= 0 && level < static_cast<int>(levelImageSprites.size())) {
        setImageSprite(childOf(levels, 0), levelImageSprites[level]);
    }
    if (level >= 0 && level < static_cast<int>(levelSprites.size())) {
        setImageSprite(childOf(levels, 1), levelSprites[level]);
    }
}

void MainMenus::SelectLevel() {
    buttonSound();
    // The carousel can stand on a locked level, so the choice is corrected before the bus panel
    // opens: level 5 with 3 unlocked becomes 2. The max keeps the index at 0 when nothing is
    // unlocked, where the subtraction alone would give -1.
    if (GameContants::currentLevel >= GameContants::UnlockedLevel ||
        !GameContants::isLevelIndex(GameContants::currentLevel)) {
        GameContants::currentLevel = std::max(0, GameContants::UnlockedLevel - 1);
    }
    // Ownership is checked before the panel is activated, so the panel opens with the lock already
    // matching the current bus.
    setActive(vehicleLock, !isOwned(GameContants::currentVehicle));
    setActive(vehicleSelectionMenu, true);
    setActive(levelSelectionMenu, false);
}

std::string MainMenus::moreGamesUrl() const {
    return engine().configString("store/host", "https://play.google.com") +
           "/store/apps/developer?id=" + engine().configString("store/developerName", "");
}

std::string MainMenus::rateUsUrl() const {
    return engine().configString("store/host", "https://play.google.com") +
           "/store/apps/details?id=" + engine().configString("store/packageId", "");
}

void MainMenus::MoreGames() {
    buttonSound();
    engine().app().openUrl(moreGamesUrl());
}

void MainMenus::RateUs() {
    buttonSound();
    engine().app().openUrl(rateUsUrl());
}

// Shares the back key's path, so it leaves whichever panel is active and quits only when that is
// the main panel.
void MainMenus::ExistGame() {
    buttonSound();
    BackKeyPressed();
}

// Closes one layer per press, and the order of the tests matters. Settings opens without hiding
// the main panel, so testing the main panel first would quit the game instead of closing the
// settings.
void MainMenus::BackKeyPressed() {
    buttonSound();
    if (isActive(settingMenu)) {
        AdInitializer::HideRectAngleAdd();
        setActive(settingMenu, false);
        AdInitializer::ShowBannerView();
    } else if (isActive(mainMenu)) {
        eng::logInfo("MainMenus: back key on the main panel quits");
        engine().requestQuit(0);
    } else if (isActive(levelSelectionMenu)) {
        setActive(mainMenu, true);
        setActive(levelSelectionMenu, false);
    } else if (isActive(vehicleSelectionMenu)) {
        setActive(levelSelectionMenu, true);
        setActive(vehicleSelectionMenu, false);
    }
}

// --- bus selection and purchase ---

int MainMenus::vehicleCount() const {
    // The ownership table has four entries; a scene with more showroom objects cannot make more buses.
    const int listed = static_cast<int>(Vehicles.size());
    // Extra showroom objects are cut off at the table size, and an empty list falls back to it.
    // Without that fallback the count would be 0 and PreviousVehicle would wrap to index -1.
    return listed > 0 ? std::min(listed, GameContants::kVehicleCount) : GameContants::kVehicleCount;
}

void MainMenus::NextVehicle() {
    buttonSound();
    GameContants::currentVehicle += 1;
    // With four buses, stepping on from index 3 gives 4 and wraps to 0. The second test also
    // brings a negative index back into range.
    if (GameContants::currentVehicle >= vehicleCount() || GameContants::currentVehicle < 0) {
        GameContants::currentVehicle = 0;
    }
    showVehicle();
    refreshVehicleBadge();
}

void MainMenus::PreviousVehicle() {
    buttonSound();
    GameContants::currentVehicle -= 1;
    // Stepping back from bus 0 wraps to vehicleCount() - 1, which is 3 with four buses. An index
    // beyond the count lands there as well.
    if (GameContants::currentVehicle < 0 || GameContants::currentVehicle >= vehicleCount()) {
        GameContants::currentVehicle = vehicleCount() - 1;
    }
    showVehicle();
    refreshVehicleBadge();
}

// Visits every showroom object, so the bus shown before is hidden in the same pass; an index
// outside the list hides them all.
void MainMenus::showVehicle() {
    for (size_t i = 0; i < Vehicles.size(); ++i) {
        setActive(Vehicles[i], static_cast<int>(i) == GameContants::currentVehicle);
    }
}

// Brings the name, lock and price badge into line with the current bus after browsing. The price
// text is written only for a bus not owned; for an owned one the old text stays in the hidden
// badge.
void MainMenus::refreshVehicleBadge() {
    const int vehicle = GameContants::currentVehicle;
    if (eng::Label* name = vehicleName.get();
        name && vehicle >= 0 && vehicle < static_cast<int>(vehiclesNames.size())) {
        name->setText(vehiclesNames[vehicle]);
    }
    eng::Label* price = coinsRequiredForBuyVehicle.get();
    eng::GameObject* badge = price ? price->gameObject().parent() : nullptr;
    const bool owned = isOwned(vehicle);
    setActive(vehicleLock, !owned);
    if (badge) {
        badge->setActive(!owned);
    }
    if (!owned && price) {
        price->setText(std::to_string(GameContants::vehiclePrice(vehicle)));
    }
}

void MainMenus::SelectVehicle() {
    buttonSound();
    const int vehicle = GameContants::currentVehicle;
    if (!GameContants::isVehicleIndex(vehicle)) {
        eng::logWarning("MainMenus: bus {} does not exist; nothing selected", vehicle);
        return;
    }
    // An owned bus leaves the menu at once. The gameplay index is put in currentScene before the
    // loading scene is requested, so it is already in place when that scene opens.
    if (isOwned(vehicle)) {
        GameContants::currentScene = SceneNames::kGameplayIndex;
        engine().scenes().loadScene(SceneNames::kLoadingIndex);
        return;
    }
    const int price = GameContants::vehiclePrice(vehicle);
    // A balance equal to the price is enough. With too few coins the press changes neither the
    // balance nor the ownership.
    if (GameContants::coinsInHand < price) {
        return;
    }
    // The balance and the bus's key are committed by one save, so a purchase is never half stored
    // (coins gone but the bus still locked, or the reverse) whenever the program stops.
    eng::Preferences& prefs = engine().prefs();
    // With 2500 coins and a price of 2000, 500 remain. Memory and preferences are changed together
    // ahead of the single save, so both hold the same balance and ownership.
    GameContants::coinsInHand = eng::saturatingSub(GameContants::coinsInHand, price);
    prefs.setInt(PrefKeys::kCoinsInHand, GameContants::coinsInHand);
    GameContants::UnlockedVehiclesStatus[vehicle] = true;
    prefs.setInt(vehicleKey(vehicle), 1);
    prefs.save();
    eng::logInfo("MainMenus: bought bus {} for {} coins; {} left", vehicle, price, GameContants::coinsInHand);
    // Reading the balance back makes the label show what the preferences hold. The menu stays on
    // the bus panel after a purchase; a second press finds the bus owned and starts it.
    GameContants::coinsInHand = prefs.getInt(PrefKeys::kCoinsInHand, PrefKeys::kDefaultCoins);
    setCoinsLabel();
    setActive(vehicleLock, false);
    if (eng::Label* label = coinsRequiredForBuyVehicle.get()) {
        if (eng::GameObject* badge = label->gameObject().parent()) {
            badge->setActive(false);
        }
    }
}

void MainMenus::setCoinsLabel() {
    if (eng::Label* label = cointInHandTxt.get()) {
        label->setText(std::to_string(GameContants::coinsInHand));
    }
}

// --- settings, control modes and presentation ---

void MainMenus::showSettingMenu() {
    buttonSound();
    // The main panel is left active underneath, which is why BackKeyPressed tests settings first.
    // The banner is hidden before the rectangle ad is shown.
    setActive(settingMenu, true);
    AdInitializer::HideBannerView();
    AdInitializer::ShowRectAngleAdd();
}

void MainMenus::closeSettingMenu() {
    AdInitializer::HideRectAngleAdd();
    buttonSound();
    setActive(settingMenu, false);
}

void MainMenus::setToggleSprite(const eng::ObjectRef& button, const std::vector<std::string>& sprites,
                                int state) {
    // The state is used directly as a list index, 0 for off and 1 for on; a value without a
    // picture leaves the button as it is.
    if (state >= 0 && state < static_cast<int>(sprites.size())) {
        setImageSprite(button.get(), sprites[state]);
    }
}

void MainMenus::MusicOnOffBTN(bool isToggleRequrired) {
    buttonSound();
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        eng::logWarning("MainMenus: no sound manager; the music button keeps its picture");
        return;
    }
    // With true the setting is flipped and the returned state picks the picture. With false
    // nothing is flipped and the button only catches up with the current setting.
    const int state = isToggleRequrired ? sound->ToggleMusicVolum() : (sound->isMusicOnOff() ? 1 : 0);
    setToggleSprite(musicBTN, musicOfOnSprites, state);
}

void MainMenus::SoundOnOffBTN(bool isToggleRequrired) {
    buttonSound();
    SoundManager* sound = SoundManager::Instance();
    if (!sound) {
        eng::logWarning("MainMenus: no sound manager; the sound button keeps its picture");
        return;
    }
    // Follows the same rule as the music button: false refreshes the picture, true toggles the
    // sound first.
    const int state = isToggleRequrired ? sound->ToggleSoundVolum() : (sound->isSoundOnOff() ? 1 : 0);
    setToggleSprite(soundBTN, soundOfOnSprites, state);
}

void MainMenus::ChangeVehicleControls(int controlID) {
    buttonSound();
    GameContants::vehicleControls = controlID;
    if (controlID < 0 || controlID > 2) {
        return;
    }
    // Mode 0 steers with the wheel and mode 1 by tilt; mode 2 clears both flags. They are set
    // together so that the two are not on at once.
    eng::VehicleSettings::steerWithTilt = controlID == 1;
    eng::VehicleSettings::steerWithWheel = controlID == 0;
    // The array order has to follow the mode numbers, because position i is compared with
    // controlID to decide which button's highlight, its child 0, is enabled.
    const eng::ObjectRef* buttons[3] = {&steeringBTN, &accelerationBTN, &rightLeftBTN};
    for (int i = 0; i < 3; ++i) {
        if (eng::GameObject* highlight = childOf(*buttons[i], 0)) {
            if (auto* image = highlight->getComponent<eng::UiImage>()) {
                image->setEnabled(i == controlID);
            }
        }
    }
}

void MainMenus::SwitchMenuMode() {
    buttonSound();
    // The flag starts as true, so by default the first press leaves the 2D look: the background
    // and the main panel's image go off and the camera animation comes on. Only the panel's image
    // component is switched, so the panel object itself stays active.
    is2DMenu = !is2DMenu;
    setActive(commonBG, is2DMenu);
    if (eng::GameObject* panel = mainMenu.get()) {
        if (auto* image = panel->getComponent<eng::UiImage>()) {
            image->setEnabled(is2DMenu);
        }
    }
    if (eng::Camera* camera = eng::Camera::main()) {
        if (auto* animation = camera->getComponent<eng::SimpleAnimation>()) {
            animation->setEnabled(!is2DMenu);
        }
    }
}

// The strings are the registered names, unusual spellings such as cointInHandTxt included.
// Whatever refers to a field or operation by name depends on them staying as they are.
void MainMenus::describe(eng::TypeBuilder<MainMenus>& t) {
    t.name("MainMenus");
    t.field("mainMenu", &MainMenus::mainMenu).field("levelSelectionMenu", &MainMenus::levelSelectionMenu);
    t.field("vehicleSelectionMenu", &MainMenus::vehicleSelectionMenu)
        .field("settingMenu", &MainMenus::settingMenu);
    t.field("commonBG", &MainMenus::commonBG).field("LoadingScreen", &MainMenus::LoadingScreen);
    t.field("startOnLevelSelection", &MainMenus::startOnLevelSelection);
    t.field("levels", &MainMenus::levels).field("vehicleLock", &MainMenus::vehicleLock);
    t.field("Lev", &MainMenus::Lev).field("Vehicles", &MainMenus::Vehicles);
    t.field("vehiclesNames", &MainMenus::vehiclesNames).field("levelSprites", &MainMenus::levelSprites);
    t.field("levelImageSprites", &MainMenus::levelImageSprites).field("vehicleName", &MainMenus::vehicleName);
    t.field("cointInHandTxt", &MainMenus::cointInHandTxt)
        .field("coinsRequiredForBuyVehicle", &MainMenus::coinsRequiredForBuyVehicle);
    t.field("musicBTN", &MainMenus::musicBTN).field("soundBTN", &MainMenus::soundBTN);
    t.field("steeringBTN", &MainMenus::steeringBTN).field("accelerationBTN", &MainMenus::accelerationBTN);
    t.field("rightLeftBTN", &MainMenus::rightLeftBTN);
    t.field("soundOfOnSprites", &MainMenus::soundOfOnSprites)
        .field("musicOfOnSprites", &MainMenus::musicOfOnSprites);
    t.field("NextButton", &MainMenus::NextButton).field("is2DMenu", &MainMenus::is2DMenu);

    t.op("PlayGame", &MainMenus::PlayGame).op("LateCalling", &MainMenus::LateCalling);
    t.op("SelectedLevelNo", &MainMenus::SelectedLevelNo);
    t.op("NextLevel", &MainMenus::NextLevel).op("PrevLevel", &MainMenus::PrevLevel);
    t.op("SelectLevel", &MainMenus::SelectLevel);
    t.op("MoreGames", &MainMenus::MoreGames).op("RateUs", &MainMenus::RateUs);
    t.op("ExistGame", &MainMenus::ExistGame).op("BackKeyPressed", &MainMenus::BackKeyPressed);
    t.op("NextVehicle", &MainMenus::NextVehicle).op("PreviousVehicle", &MainMenus::PreviousVehicle);
    t.op("SelectVehicle", &MainMenus::SelectVehicle);
    t.op("showSettingMenu", &MainMenus::showSettingMenu).op("closeSettingMenu", &MainMenus::closeSettingMenu);
    t.op("MusicOnOffBTN", &MainMenus::MusicOnOffBTN).op("SoundOnOffBTN", &MainMenus::SoundOnOffBTN);
    t.op("ChangeVehicleControls", &MainMenus::ChangeVehicleControls);
    t.op("SwitchMenuMode", &MainMenus::SwitchMenuMode);
}

} // namespace game
