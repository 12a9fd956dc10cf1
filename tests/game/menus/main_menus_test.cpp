/*
 * Runs the real menu scene against an in-memory store and checks its start, level choice, bus
 * shop, settings and back key. Progress lives in two places: the preferences, read at the first
 * start of a process, and the static `GameContants`, which later starts keep. A test therefore
 * fills the store before `startMenu`, then presses buttons by path or calls the menu's methods,
 * and reads labels, active panels, statics and stored values. Scene changes appear in `loaded` a
 * frame after the press that asks for them.
 */
#include "game/bus/vehicle_controller.h"
#include "game/menus/coins_in_hand_label.h"
#include "game/menus/menu_fixture.h"
#include "game/state/game_contants.h"

#include "engine/motion/simple_animation.h"
#include "engine/platform/app_services.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

#include "engine/scene/scene_manager.h"

#include <cmath>
#include <fmt/format.h>

using game::GameContants;
using menus_test::MenuFixture;

namespace {

class MainMenuStart : public MenuFixture {};

// Reading with a default of -1 tells a key that was never written from a stored 0, so the three
// buses not owned must really be saved as 0.
TEST_F(MainMenuStart, FreshInstallWritesTheFirstProgressAndShowsTheDefaultCoins) {
    startMenu();
    EXPECT_EQ(prefs.getInt("UNLOCK_VEHICLE", -1), 1);
    EXPECT_EQ(prefs.getInt("Vehicles", -1), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_" + std::to_string(i), -1), i == 0 ? 1 : 0) << i;
    }
    EXPECT_FALSE(prefs.hasKey("COINS_IN_HAND")) << "a fresh install stores no coin value";
    EXPECT_EQ(labelText("CoinsBar/Coins"), "2500");
    EXPECT_EQ(GameContants::coinsInHand, 2500);
    EXPECT_EQ(GameContants::UnlockedLevel, 1);
    EXPECT_TRUE(activeSelf("MainMenuPanel"));
    EXPECT_FALSE(activeSelf("LoadingScreen"));
    EXPECT_EQ(shownBus(), 0);
    // Control mode 0 at every start: the wheel highlight alone is lit and the wheel flag is on.
    EXPECT_TRUE(at("SettingsPanel/Dialog/SteeringButton/Highlight")->getComponent<eng::UiImage>()->enabled());
    EXPECT_FALSE(at("SettingsPanel/Dialog/TiltButton/Highlight")->getComponent<eng::UiImage>()->enabled());
    EXPECT_FALSE(
        at("SettingsPanel/Dialog/RightLeftButton/Highlight")->getComponent<eng::UiImage>()->enabled());
    EXPECT_TRUE(eng::VehicleSettings::steerWithWheel);
    EXPECT_FALSE(eng::VehicleSettings::steerWithTilt);
}

// The store is changed to 6 levels and 9 coins after the first start. Finding 1 and 2500
// afterwards proves that the second start took its values from the statics.
TEST_F(MainMenuStart, SecondStartInTheSameProcessKeepsTheStateAndDoesNotReadTheStore) {
    startMenu();
    prefs.setInt("UNLOCK_VEHICLE", 6);
    prefs.setInt("COINS_IN_HAND", 9);
    GameContants::currentVehicle = 2;
    GameContants::vehicleControls = 2;
    // The scene is loaded by hand instead of through `startMenu`, which leaves a moment to switch
    // the label's follower off before the first frame runs.
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
    // Without the label's own follower the scene's text stays: the controller does not write it.
    at("CoinsBar/Coins")->getComponent<game::CoinsInHandLabel>()->setEnabled(false);
    frames(1);
    EXPECT_EQ(GameContants::UnlockedLevel, 1);
    EXPECT_EQ(GameContants::coinsInHand, 2500);
    EXPECT_EQ(labelText("CoinsBar/Coins"), "0") << "the coin label keeps the scene's own text";
    EXPECT_EQ(shownBus(), 2);
    EXPECT_TRUE(
        at("SettingsPanel/Dialog/RightLeftButton/Highlight")->getComponent<eng::UiImage>()->enabled());
    EXPECT_FALSE(
        at("SettingsPanel/Dialog/SteeringButton/Highlight")->getComponent<eng::UiImage>()->enabled());
}

// The later balances are put in the static only, so the label has to follow that value and not the
// 700 first read from the store.
TEST_F(MainMenuStart, TheCoinLabelShowsTheBalanceOnEveryReturnToTheMenu) {
    prefs.setInt("COINS_IN_HAND", 700);
    startMenu();
    EXPECT_EQ(labelText("CoinsBar/Coins"), "700");
    // A level run pays coins and a level completion; the menu opens again in the same run.
    GameContants::coinsInHand = 1240;
    startMenu();
    EXPECT_EQ(labelText("CoinsBar/Coins"), "1240");
    GameContants::coinsInHand = 1260; // while the menu is up (a reward, say)
    frames(1);
    EXPECT_EQ(labelText("CoinsBar/Coins"), "1260");
}

// Bus 1 has no key at all and must come out as not owned, just like bus 3 with its 7.
TEST_F(MainMenuStart, StoredProgressIsRestoredAtTheFirstStart) {
    prefs.setInt("UNLOCK_VEHICLE", 4);
    prefs.setInt("Vehicles", 1);
    prefs.setInt("UnlockedVehiclesStatus_0", 1);
    prefs.setInt("UnlockedVehiclesStatus_2", 1);
    prefs.setInt("UnlockedVehiclesStatus_3", 7); // anything but 1 is not owned
    prefs.setInt("COINS_IN_HAND", 1234);
    startMenu();
    EXPECT_EQ(GameContants::UnlockedLevel, 4);
    EXPECT_EQ(GameContants::UnlockedVehiclesStatus, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(labelText("CoinsBar/Coins"), "1234");
}

class LevelSelection : public MenuFixture {
protected:
    // The key holds the number of unlocked levels, whatever its name says. It is read at the first
    // start, so this must be called before `startMenu`.
    void unlockLevels(int count) { prefs.setInt("UNLOCK_VEHICLE", count); }
    // Indices count from 0 and the tiles' names from 1: index 5 is "Level6".
    bool tileLocked(int i) {
        return activeSelf("LevelSelectionPanel/Grid/Level" + std::to_string(i + 1) + "/Lock");
    }
    bool nextEnabled() {
        return at("LevelSelectionPanel/NextButton")->getComponent<eng::Button>()->isInteractable();
    }
};

// The first wait is 204 frames, short of the 210 that make 3.5 s; 12 more reach 216 and pass it.
// Three unlocked levels are indices 0 to 2, so index 2 is chosen and tiles 3 to 9 are locked.
TEST_F(LevelSelection, PlayShowsTheLoadingOverlayThenTheLevelPanelWithTheHighestUnlockedLevel) {
    unlockLevels(3);
    startMenu();
    press("MainMenuPanel/PlayButton");
    EXPECT_TRUE(activeSelf("LoadingScreen"));
    frames(static_cast<int>(3.4 * 60));
    EXPECT_TRUE(activeSelf("LoadingScreen")) << "the overlay stays up for 3.5 s";
    EXPECT_FALSE(activeSelf("LevelSelectionPanel"));
    frames(12);
    EXPECT_FALSE(activeSelf("LoadingScreen"));
    EXPECT_TRUE(activeSelf("LevelSelectionPanel"));
    EXPECT_FALSE(activeSelf("MainMenuPanel"));
    EXPECT_EQ(GameContants::currentLevel, 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(tileLocked(i), i >= 3) << "tile " << i;
    }
    EXPECT_TRUE(nextEnabled());
}

TEST_F(LevelSelection, ALockedTileIsChosenButDisablesNext) {
    unlockLevels(3);
    startMenu();
    // Called directly, this opens the level panel without the 3.5 s wait for the loading overlay.
    menu->LateCalling();
    press("LevelSelectionPanel/Grid/Level6");
    EXPECT_EQ(GameContants::currentLevel, 5);
    EXPECT_FALSE(nextEnabled());
    press("LevelSelectionPanel/Grid/Level2");
    EXPECT_EQ(GameContants::currentLevel, 1);
    EXPECT_TRUE(nextEnabled());
}

// Valid indices run from 0 to 9, so -1 and 10 lie just outside each end. Both the chosen level and
// the Next button must stay as they were.
TEST_F(LevelSelection, AnIndexOutsideTheLevelsIsIgnored) {
    unlockLevels(3);
    startMenu();
    menu->SelectedLevelNo(1);
    for (int bad : {-1, 10, 99}) {
        menu->SelectedLevelNo(bad);
        EXPECT_EQ(GameContants::currentLevel, 1) << bad;
        EXPECT_TRUE(nextEnabled()) << bad;
    }
}

// A fresh install has only level 0 unlocked, so the lock must be off there and on for levels 1 to
// 9. The first two steps cross the ends in both directions, 9 to 0 and 0 to 9.
TEST_F(LevelSelection, CarouselWrapsAndShowsTheLockOfLockedLevels) {
    startMenu();
    const auto& pictures = menu->levelImageSprites;
    GameContants::currentLevel = 9;
    menu->NextLevel();
    EXPECT_EQ(GameContants::currentLevel, 0);
    EXPECT_FALSE(activeSelf("LevelSelectionPanel/Carousel/Lock"));
    EXPECT_EQ(sprite("LevelSelectionPanel/Carousel/Picture"), pictures[0]);
    menu->PrevLevel();
    EXPECT_EQ(GameContants::currentLevel, 9);
    for (int level = 1; level <= 9; ++level) {
        // Writing the static does not redraw the carousel, so the level before is set and the step
        // under test has to update the pictures.
        GameContants::currentLevel = level - 1;
        menu->NextLevel();
        ASSERT_EQ(GameContants::currentLevel, level);
        EXPECT_TRUE(activeSelf("LevelSelectionPanel/Carousel/Lock")) << level;
        EXPECT_EQ(sprite("LevelSelectionPanel/Carousel/Picture"), pictures[level]);
        EXPECT_EQ(sprite("LevelSelectionPanel/Carousel/TitlePicture"), menu->levelSprites[level]);
    }
}

// `LateCalling` chose level 0 and left Next enabled. Moving the static to 6 does not refresh the
// button, so the press gets through and the menu itself must fall back to the highest unlocked
// index, 1 - 1 = 0.
TEST_F(LevelSelection, NextOnALockedLevelContinuesWithTheHighestUnlockedOne) {
    startMenu();
    menu->LateCalling();
    GameContants::currentLevel = 6;
    press("LevelSelectionPanel/NextButton"); // interactable state is stale after the carousel
    EXPECT_EQ(GameContants::currentLevel, 0);
    EXPECT_TRUE(activeSelf("VehicleSelectionPanel"));
    EXPECT_FALSE(activeSelf("LevelSelectionPanel"));
    EXPECT_FALSE(activeSelf("VehicleSelectionPanel/VehicleLock")) << "bus 0 is owned";
}

TEST_F(LevelSelection, StoreLinksOpenTheConfiguredPages) {
    // The developer name already has its space written as "+", and it must reach the address
    // unchanged, not encoded a second time.
    engine->setConfig({{"store",
                        {{"host", "https://store.example"},
                         {"packageId", "com.example.bus"},
                         {"developerName", "Example+Studio"}}}});
    startMenu();
    press("MainMenuPanel/RoundButtons/MoreGamesButton");
    press("MainMenuPanel/RoundButtons/RateButton");
    EXPECT_EQ(engine->app().openedUrls(),
              (std::vector<std::string>{"https://store.example/store/apps/developer?id=Example+Studio",
                                        "https://store.example/store/apps/details?id=com.example.bus"}));
}

class BusSelection : public MenuFixture {
protected:
    // Rounds each channel to 8 bits, so tiny float differences compare equal and a failure prints
    // a readable colour. A channel of 0.5 gives 127.5, rounded to 128 and printed as 80. Channels
    // are expected in 0 to 1; a larger one would print more than two digits.
    static std::string hex(eng::Color c) {
        return fmt::format("#{:02X}{:02X}{:02X}", std::lround(c.r * 255), std::lround(c.g * 255),
                           std::lround(c.b * 255));
    }
    // Needs the menu found by `startMenu`. `LateCalling` chooses the highest unlocked level and
    // `SelectLevel` then moves on to the buses, so no locked level gets in the way.
    void openBusPanel() {
        menu->LateCalling();
        menu->SelectLevel();
    }
    bool badgeShown() { return activeSelf("VehicleSelectionPanel/InfoCard/PriceBadge"); }
    bool lockShown() { return activeSelf("VehicleSelectionPanel/VehicleLock"); }
};

TEST_F(BusSelection, SteppingWrapsAndShowsNameLockAndPrice) {
    startMenu();
    openBusPanel();
    struct Step {
        bool next;
        int bus;
        const char* price; // "" when owned
    };
    // Each row is the state after its step, starting from bus 0, the only one a fresh install
    // owns. The fourth step wraps from 3 to 0 and the fifth wraps back from 0 to 3.
    const Step steps[] = {{true, 1, "2000"}, {true, 2, "2500"},  {true, 3, "3000"},
                          {true, 0, ""},     {false, 3, "3000"}, {false, 2, "2500"}};
    for (const Step& s : steps) {
        s.next ? menu->NextVehicle() : menu->PreviousVehicle();
        EXPECT_EQ(GameContants::currentVehicle, s.bus);
        EXPECT_EQ(shownBus(), s.bus);
        EXPECT_EQ(labelText("VehicleSelectionPanel/InfoCard/VehicleName"), menu->vehiclesNames[s.bus]);
        const bool owned = std::string(s.price).empty();
        EXPECT_EQ(lockShown(), !owned) << s.bus;
        EXPECT_EQ(badgeShown(), !owned) << s.bus;
        // An owned bus has its badge hidden, so the text left in it does not matter and is not
        // compared.
        if (!owned) {
            EXPECT_EQ(labelText("VehicleSelectionPanel/InfoCard/PriceBadge/Price"), s.price);
        }
    }
}

// Bus colours are set in two places, the showroom's models and the driven bus. Comparing them for
// all four buses catches a change made in only one of them.
TEST_F(BusSelection, TheBusShownInTheShowroomIsTheBusDrivenInTheLevel) {
    startMenu();
    openBusPanel();
    for (int bus = 0; bus < 4; ++bus) {
        SCOPED_TRACE("bus " + std::to_string(bus));
        menu->NextVehicle();
        menu->PreviousVehicle(); // shows bus `bus` with its name, as the arrows do
        ASSERT_EQ(shownBus(), bus);
        const std::string name = labelText("VehicleSelectionPanel/InfoCard/VehicleName");
        eng::GameObject* body = engine->findByPath("Turntable/Bus" + std::to_string(bus) + "/Body");
        ASSERT_NE(body, nullptr);
        const eng::Color shown = body->getComponent<eng::MeshRenderer>()->color();

        // The driven bus takes its colour from this static, so it is set before the bus is
        // created, and a frame then runs before the colour is read.
        GameContants::currentVehicle = bus;
        eng::GameObject* driven = scenes->instantiate("city_bus", {0, 0, -60});
        ASSERT_NE(driven, nullptr);
        frames(1);
        auto* controller = driven->getComponent<game::VehicleController>();
        EXPECT_EQ(hex(controller->BusBody->color()), hex(shown)) << name;
        // The name says the colour: the red bus is red.
        const eng::Color c = controller->BusBody->color();
        if (name.find("RED") != std::string::npos) {
            // Red has to be more than twice the stronger of the other two channels, so an orange
            // such as (1, 0.6, 0) would not pass.
            EXPECT_GT(c.r, 2 * std::max(c.g, c.b)) << name;
        }
        // Removed in each pass so that driven buses do not pile up in the menu scene.
        engine->destroyImmediate(driven);
        menu->NextVehicle();
    }
}

// The static changes during the press, but the load is recorded only after a frame. Only the last
// entry is compared because the menu's own loads may come before it.
TEST_F(BusSelection, OwnedBusStartsTheLevelThroughTheLoadingScreen) {
    startMenu();
    openBusPanel();
    press("VehicleSelectionPanel/InfoCard/SelectButton");
    EXPECT_EQ(GameContants::currentScene, 1);
    frames(1);
    EXPECT_EQ(loaded.back(), "Loading");
}

/// Records what each save made durable, so a test can see whether a purchase was committed whole.
class RecordingPreferences : public eng::MemoryPreferences {
public:
    // Copies every value at the moment of the save. A value written after the last save is missing
    // here, which is how a purchase saved by halves would show.
    bool save() override {
        committed = all();
        return MemoryPreferences::save();
    }
    // Holds the latest save only and is empty before the first, so `at` throws if nothing was
    // saved.
    std::map<std::string, eng::PrefValue> committed;
};

TEST_F(BusSelection, PurchasesNeedThePriceAndCommitCoinsAndBusTogether) {
    struct Case {
        int coins;
        int bus;
        bool bought;
        int left;
    };
    // The first case is one coin short of bus 2's price of 2500 and the second meets it exactly.
    // The others leave change: 2500 - 2000 = 500 and 5000 - 3000 = 2000.
    const Case cases[] = {
        {2499, 2, false, 2499}, {2500, 2, true, 0}, {2500, 1, true, 500}, {5000, 3, true, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("coins " + std::to_string(c.coins) + ", bus " + std::to_string(c.bus));
        RecordingPreferences store;
        store.setInt("COINS_IN_HAND", c.coins);
        engine->setPrefs(&store);
        // The order matters: the new store is filled and installed first, then the statics are
        // reset, so that the next menu start counts as the first and reads the coins from this
        // store.
        GameContants::resetToProcessStart();
        startMenu();
        openBusPanel();
        while (GameContants::currentVehicle != c.bus) {
            menu->NextVehicle();
        }
        // Counted after the menu has started, because a first start writes progress of its own and
        // its saves must not be taken for the purchase's.
        const int savesBefore = store.saveCount();
        press("VehicleSelectionPanel/InfoCard/SelectButton");
        const std::string key = "UnlockedVehiclesStatus_" + std::to_string(c.bus);
        EXPECT_EQ(GameContants::coinsInHand, c.left);
        EXPECT_EQ(GameContants::UnlockedVehiclesStatus[c.bus], c.bought);
        EXPECT_EQ(lockShown(), !c.bought);
        EXPECT_EQ(badgeShown(), !c.bought);
        EXPECT_EQ(GameContants::currentScene, 0) << "a purchase does not start the level";
        if (c.bought) {
            EXPECT_EQ(store.saveCount(), savesBefore + 1) << "one save commits the whole purchase";
            EXPECT_EQ(std::get<int>(store.committed.at("COINS_IN_HAND")), c.left);
            EXPECT_EQ(std::get<int>(store.committed.at(key)), 1);
            EXPECT_EQ(labelText("CoinsBar/Coins"), std::to_string(c.left));
        } else {
            EXPECT_EQ(store.saveCount(), savesBefore);
            // The 0 was written by the first start; a refused purchase must leave it there.
            EXPECT_EQ(store.getInt(key, -1), 0);
        }
        // `store` is destroyed at the end of this pass, so the engine goes back to the fixture's
        // preferences before that. Unloading the scene gives the next case a fresh menu.
        engine->setPrefs(&prefs);
        engine->unloadSceneObjects();
    }
}

// The default 2500 coins pay the 2000 for bus 1 and leave 500. The same button buys on the first
// press and starts the level on the second, since the bus is owned by then.
TEST_F(BusSelection, TheNextPressAfterAPurchaseStartsTheLevelWithThatBus) {
    startMenu();
    openBusPanel();
    menu->NextVehicle();
    press("VehicleSelectionPanel/InfoCard/SelectButton");
    EXPECT_EQ(prefs.getInt("COINS_IN_HAND", -1), 500);
    EXPECT_EQ(prefs.getInt("UnlockedVehiclesStatus_1", -1), 1);
    EXPECT_EQ(GameContants::currentScene, 0);
    press("VehicleSelectionPanel/InfoCard/SelectButton");
    EXPECT_EQ(GameContants::currentScene, 1);
    EXPECT_EQ(GameContants::currentVehicle, 1);
    frames(1);
    EXPECT_EQ(loaded.back(), "Loading");
}

class Settings : public MenuFixture {
protected:
    // The highlight is switched by its image component, so the object's active state would not
    // tell whether it is lit.
    static bool highlightLit(eng::GameObject* button) {
        return button->findChild("Highlight")->getComponent<eng::UiImage>()->enabled();
    }
};

TEST_F(Settings, ControlModesSetTheSteeringFlagsAndOneHighlight) {
    startMenu();
    press("MainMenuPanel/RoundButtons/SettingsButton");
    struct Case {
        int mode;
        bool tilt, wheel;
        int lit; // index of the lit button
    };
    // The menu starts in mode 0, so that mode comes last and each press makes a real change.
    const Case cases[] = {{1, true, false, 1}, {2, false, false, 2}, {0, false, true, 0}};
    const char* buttons[] = {"SettingsPanel/Dialog/SteeringButton", "SettingsPanel/Dialog/TiltButton",
                             "SettingsPanel/Dialog/RightLeftButton"};
    for (const Case& c : cases) {
        press(buttons[c.mode]);
        EXPECT_EQ(GameContants::vehicleControls, c.mode);
        EXPECT_EQ(eng::VehicleSettings::steerWithTilt, c.tilt) << c.mode;
        EXPECT_EQ(eng::VehicleSettings::steerWithWheel, c.wheel) << c.mode;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(highlightLit(at(buttons[i])), i == c.lit) << "mode " << c.mode << " button " << i;
        }
    }
    // Mode 2 turns both flags off and lights the third button; mode 7 must leave just that state
    // behind while its number is stored.
    menu->ChangeVehicleControls(2);
    menu->ChangeVehicleControls(7);
    EXPECT_EQ(GameContants::vehicleControls, 7) << "an unknown mode is stored";
    EXPECT_FALSE(eng::VehicleSettings::steerWithWheel) << "but changes no flag";
    EXPECT_TRUE(highlightLit(at(buttons[2])));
}

// With false the menu methods only show the current state, and with true they flip it first. Both
// sounds start switched on, so two flips end where they began.
TEST_F(Settings, MusicAndSoundButtonsShowTheManagersState) {
    startMenu();
    struct Toggle {
        const char* path;
        bool music;
        const char* off;
        const char* on;
    };
    const Toggle toggles[] = {{"SettingsPanel/Dialog/MusicButton", true, "icon:music_off", "icon:music_on"},
                              {"SettingsPanel/Dialog/SoundButton", false, "icon:sound_off", "icon:sound_on"}};
    for (const Toggle& t : toggles) {
        auto showOrToggle = [&](bool toggle) {
            if (t.music) {
                menu->MusicOnOffBTN(toggle);
            } else {
                menu->SoundOnOffBTN(toggle);
            }
        };
        // A sprite that belongs to neither state makes sure the call really writes the picture.
        at(t.path)->getComponent<eng::UiImage>()->setSprite("none");
        showOrToggle(false);
        EXPECT_EQ(sprite(t.path), t.on) << "shows the current state without changing it";
        showOrToggle(true);
        EXPECT_EQ(sprite(t.path), t.off);
        showOrToggle(true);
        EXPECT_EQ(sprite(t.path), t.on);
    }
}

// The ad counters in the store move on when an ad is shown, so the test compares them instead of
// looking for ads. The banner counter must stay the same through opening and the close button, and
// change only after the back key.
TEST_F(Settings, OpeningShowsTheRectangleAndClosingByButtonLeavesTheBannerHidden) {
    engine->app().setPlatformFlags(true, false);
    startMenu();
    const int rect = prefs.getInt("RectAngleAdsEvenOdd", 0);
    const int banner = prefs.getInt("SmartBannerView", 0);
    press("MainMenuPanel/RoundButtons/SettingsButton");
    EXPECT_TRUE(activeSelf("SettingsPanel"));
    EXPECT_NE(prefs.getInt("RectAngleAdsEvenOdd", 0), rect) << "one step of the rectangle cycle";
    press("SettingsPanel/Dialog/CloseButton");
    EXPECT_FALSE(activeSelf("SettingsPanel"));
    EXPECT_EQ(prefs.getInt("SmartBannerView", 0), banner) << "no banner shown by the close button";
    press("MainMenuPanel/RoundButtons/SettingsButton");
    backKey();
    EXPECT_FALSE(activeSelf("SettingsPanel"));
    EXPECT_TRUE(activeSelf("MainMenuPanel"));
    EXPECT_FALSE(engine->quitRequested()) << "the back key only closes the settings";
    EXPECT_NE(prefs.getInt("SmartBannerView", 0), banner) << "the back key shows the banner again";
}

TEST_F(Settings, SwitchingThePresentationTwiceRestoresIt) {
    startMenu();
    // The background, the main panel's image and the camera's animation must switch together; one
    // tuple compares all three at once. In the first look the animation is off while the other two
    // are on.
    auto look = [&] {
        return std::tuple{activeSelf("CommonBG"),
                          at("MainMenuPanel")->getComponent<eng::UiImage>()->enabled(),
                          eng::Camera::main()->getComponent<eng::SimpleAnimation>()->enabled()};
    };
    EXPECT_EQ(look(), std::tuple(true, true, false));
    press("MainMenuPanel/RoundButtons/ModeButton");
    EXPECT_EQ(look(), std::tuple(false, false, true));
    press("MainMenuPanel/RoundButtons/ModeButton");
    EXPECT_EQ(look(), std::tuple(true, true, false));
}

class MenuBackKey : public MenuFixture {};

// The presses walk from buses to levels to the main panel. The quit flag is checked just before
// the last press, so an early quit on the way is caught.
TEST_F(MenuBackKey, EachPanelStepsBackOneAndTheMainPanelQuits) {
    startMenu();
    menu->LateCalling();
    menu->SelectLevel();
    backKey();
    EXPECT_TRUE(activeSelf("LevelSelectionPanel")) << "bus panel goes back to the level panel";
    EXPECT_FALSE(activeSelf("VehicleSelectionPanel"));
    EXPECT_FALSE(activeSelf("MainMenuPanel"));
    backKey();
    EXPECT_TRUE(activeSelf("MainMenuPanel"));
    EXPECT_FALSE(activeSelf("LevelSelectionPanel"));
    EXPECT_FALSE(engine->quitRequested());
    backKey();
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(MenuBackKey, BackWhileTheLoadingOverlayIsUpQuits) {
    startMenu();
    press("MainMenuPanel/PlayButton");
    // Half a second is well inside the overlay's 3.5 s, so the level panel has not opened and the
    // press has no panel to step back from.
    frames(30);
    backKey();
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(MenuBackKey, ExitButtonActsAsTheBackKey) {
    startMenu();
    press("MainMenuPanel/RoundButtons/ExitButton");
    EXPECT_TRUE(engine->quitRequested());
}

// With the main panel hidden by hand, the key must neither quit as a default nor bring the panel
// back.
TEST_F(MenuBackKey, WithNoPanelOpenNothingHappens) {
    startMenu();
    at("MainMenuPanel")->setActive(false);
    backKey();
    EXPECT_FALSE(engine->quitRequested());
    EXPECT_FALSE(activeSelf("MainMenuPanel"));
}

} // namespace
