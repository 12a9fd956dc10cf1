/*
 * Drives the level HUD through real scenes and checks what the player would see, what is saved and
 * which advertisements are asked for. Most tests open a level, call gameResumed and then
 * StartVehicleEngine to get the bus driving, trigger one event on the HUD and read the result from
 * the object tree. Dialogs appear only when a frame has run after the request, whereas the time
 * scale and the Timer flag are checked straight after the call. State is shared through the static
 * GameContants fields, the stored preferences and the fixture's list of recorded ad requests.
 */
#include "engine/ads/ad_overlay.h"
#include "engine/ui/label.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "game/level/level_loader.h"
#include "game/level/timer.h"
#include "level_fixture.h"

#include <climits>

using game::GameContants;
using level_test::kDialogs;
using level_test::LevelFixture;

namespace {

// The framework builds a new fixture object for each test, so the ad list and the physics world
// start fresh. GameContants fields are static and outlive a scene load, so a test that depends on
// one sets it before openLevel.
class Hud : public LevelFixture {};

// openLevel has already run one frame when it returns, so the dialog is still absent after the
// first frame and has to be there after the second.
TEST_F(Hud, LevelSetUpPlacesTheBusAndOpensTheObjectiveOnTheNextFrame) {
    openLevel(0);
    eng::GameObject* bus = engine->findByPath("Bus");
    eng::GameObject* start = engine->findByPath("VehiclePositions/Level0");
    ASSERT_TRUE(bus && start);
    EXPECT_NEAR(glm::distance(bus->transform().position(), start->transform().position()), 0.0f, 0.05f);
    EXPECT_FALSE(shown(std::string(kDialogs) + "Objective")) << "the dialog waits one frame";
    frames(1);
    EXPECT_TRUE(shown("HUD/DialogPanel"));
    EXPECT_TRUE(shown(std::string(kDialogs) + "Objective"));
    auto* text = engine->findByPath(std::string(kDialogs) + "Objective/Text")->getComponent<eng::Label>();
    EXPECT_EQ(text->getText(), GameContants::objectivesText[0]);
    auto* loader = engine->findObjectOfType<game::LevelLoader>();
    ASSERT_TRUE(loader && loader->levelContent());
    EXPECT_EQ(loader->levelContent()->transform().position(), glm::vec3(0.0f))
        << "level content at the origin";
}

// The levels are opened one after another in the same engine, so each load after the first also
// has to replace the level before it.
TEST_F(Hud, EveryLevelHasAStartPointAndATemplate) {
    for (int level = 0; level < GameContants::kLevelCount; ++level) {
        openLevel(level);
        auto* loader = engine->findObjectOfType<game::LevelLoader>();
        // A fatal assertion inside openLevel leaves only that helper and not this test, so the
        // pointer is checked again before it is used.
        ASSERT_TRUE(loader);
        EXPECT_NE(loader->levelContent(), nullptr) << "level " << level;
        eng::GameObject* start = engine->findByPath("VehiclePositions/Level" + std::to_string(level));
        ASSERT_NE(start, nullptr);
        const glm::vec3 busAt = engine->findByPath("Bus")->transform().position();
        EXPECT_NEAR(glm::distance(busAt, start->transform().position()), 0.0f, 0.05f) << "level " << level;
    }
}

TEST_F(Hud, CountdownWaitsForTheEngineEvenWhenAnEarlierRunLeftItRunning) {
    GameContants::Timer = true; // an earlier level of this process was left by restart or home
    openLevel(0);
    auto* timer = engine->findObjectOfType<game::Timer>();
    ASSERT_TRUE(timer);
    const float start = timer->TimeToFinishThisLev;
    // Two seconds are 120 frames. The flag set above must not let any of them reach the countdown.
    seconds(2);
    EXPECT_FLOAT_EQ(timer->TimeToFinishThisLev, start);
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    EXPECT_TRUE(GameContants::Timer);
    seconds(2);
    // The tolerance of 0.05 s is three frames at 60 per second, enough for rounding and for a
    // frame more or less at the start.
    EXPECT_NEAR(timer->TimeToFinishThisLev, start - 2.0f, 0.05f);
    EXPECT_TRUE(shown("HUD/TopBar/Pause"));
    EXPECT_FALSE(shown("HUD/StartEngine"));
    EXPECT_TRUE(shown("HUD/Controls"));
    auto* vehicle = engine->findByPath("Bus")->getComponent<eng::DrivableVehicle>();
    EXPECT_TRUE(vehicle->enabled() && vehicle->canBeDriven);
}

TEST_F(Hud, PauseStopsGameTimeAndAsksForThePauseAdvertisement) {
    openLevel(0);
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    auto* timer = engine->findObjectOfType<game::Timer>();
    // The argument is 5, yet the dialog is expected after a single frame, with game time already
    // stopped by then.
    hud()->showLevelPausedDialogWithDelay(5);
    frames(1);
    EXPECT_TRUE(shown(std::string(kDialogs) + "Paused"));
    EXPECT_EQ(engine->time().timeScale(), 0.0);
    EXPECT_EQ(adCount("ShowGamePausedAdd"), 1);
    EXPECT_EQ(adCount("ShowRectAngleAdd"), 1);
    // Read after the pause has taken hold, so the 180 frames that follow must leave exactly this
    // value.
    const float left = timer->TimeToFinishThisLev;
    seconds(3);
    EXPECT_FLOAT_EQ(timer->TimeToFinishThisLev, left) << "the countdown stands while paused";
    hud()->gameResumed();
    EXPECT_EQ(engine->time().timeScale(), 1.0);
    EXPECT_FALSE(shown(std::string(kDialogs) + "Paused"));
    EXPECT_FALSE(shown("HUD/DialogPanel"));
    seconds(1);
    EXPECT_LT(timer->TimeToFinishThisLev, left);
}

TEST_F(Hud, LosingFocusWhileDrivingPausesWithoutAnAdvertisementUntilResumed) {
    openLevel(0);
    engine->notifyApplicationFocus(false);
    // A wrongly requested pause would need a frame to show, so two are run before looking.
    frames(2);
    EXPECT_FALSE(hud()->paused()) << "before the engine is started there is nothing to pause";
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    // Drops whatever was requested up to here, so that the list being empty further down speaks
    // for the focus loss alone.
    ads.clear();
    engine->notifyApplicationFocus(false);
    EXPECT_EQ(engine->time().timeScale(), 0.0) << "at once, not a frame later";
    frames(1);
    EXPECT_TRUE(shown(std::string(kDialogs) + "Paused"));
    engine->notifyApplicationFocus(true);
    seconds(1);
    EXPECT_TRUE(hud()->paused()) << "coming back does not resume by itself";
    EXPECT_EQ(engine->time().timeScale(), 0.0);
    // The message is evaluated only when the check fails, and then the list has a first element;
    // front() on an empty vector would be undefined.
    EXPECT_TRUE(ads.empty()) << ads.front();
    // An application pause reaches a game that is already paused by the focus loss, and it must
    // not add the advertisement either.
    engine->notifyApplicationPause(true);
    frames(1);
    EXPECT_EQ(adCount("ShowGamePausedAdd"), 0);
    hud()->gameResumed();
    EXPECT_EQ(engine->time().timeScale(), 1.0);
    // The pause button still asks for its advertisement afterwards.
    hud()->showLevelPausedDialogWithDelay(0);
    frames(1);
    EXPECT_EQ(adCount("ShowGamePausedAdd"), 1);
}

TEST_F(Hud, ALevelEndsOnceWhateverAsksAgain) {
    GameContants::UnlockedLevel = 1;
    openLevel(0);
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    // Completion is asked for twice before a frame runs and once after, which covers a dialog
    // still pending and one already open. The failure request then arrives too late to count.
    hud()->showLevelCompleteDialogWithDelay(5);
    EXPECT_FALSE(GameContants::Timer) << "completing stops the countdown";
    hud()->showLevelCompleteDialogWithDelay(5);
    frames(1);
    hud()->showLevelCompleteDialogWithDelay(5);
    hud()->showLevelFailedDialogWithDelay(0);
    frames(2);
    EXPECT_TRUE(shown(std::string(kDialogs) + "Complete"));
    EXPECT_FALSE(shown(std::string(kDialogs) + "Failed"));
    EXPECT_EQ(adCount("ShowGameCompleteScreenAdd"), 1);
    EXPECT_EQ(adCount("ShowGameFaillScreenAdd"), 0);
    // A second payout would make this 3500, and a second unlock would store 3 instead of 2 below.
    EXPECT_EQ(GameContants::coinsInHand, 2500 + 500);
    EXPECT_EQ(prefs.getInt("COINS_IN_HAND"), 3000);
    EXPECT_EQ(prefs.getInt("UNLOCK_VEHICLE"), 2);
    // Nor does the countdown fail a completed level later.
    auto* timer = engine->findObjectOfType<game::Timer>();
    // Less than one frame of time, about 0.017 s, so a countdown that still ran would expire on
    // the very next frame.
    timer->TimeToFinishThisLev = 0.01f;
    seconds(1);
    EXPECT_FALSE(shown(std::string(kDialogs) + "Failed"));
}

TEST_F(Hud, CompleteDialogBookkeeping) {
    // Levels count from 0 and unlocked is a number of levels, so a level is the newest when level
    // + 1 equals unlocked. Level 2 with 3 unlocked pays 500 and gives 4; level 1 with 5 unlocked
    // is an old one. Level 9 with 10 fits the rule too but has no successor.
    struct Case {
        int level;
        int unlocked;
        int coinsAfter;
        int unlockedAfter;
        bool rateUs;
    };
    const Case cases[] = {
        {0, 1, 3000, 2, false},   // the newest level pays and unlocks the next
        {2, 3, 3000, 4, true},    // level 2 asks for a rating on top of the complete dialog
        {1, 5, 2500, 5, false},   // an already finished level pays nothing
        {9, 10, 2500, 10, false}, // the last level pays nothing and unlocks nothing
    };
    for (const Case& c : cases) {
        // Statics and stored keys both outlast a case. Without the deletions the third row would
        // find the UNLOCK_VEHICLE key written by the second and fail its hasKey check. The
        // unlocked level is set after the reset so that the reset cannot overwrite it.
        GameContants::resetToProcessStart();
        prefs.deleteKey("COINS_IN_HAND");
        prefs.deleteKey("UNLOCK_VEHICLE");
        GameContants::UnlockedLevel = c.unlocked;
        openLevel(c.level);
        hud()->showLevelCompleteDialogWithDelay(5);
        frames(1);
        EXPECT_TRUE(shown(std::string(kDialogs) + "Complete")) << "level " << c.level;
        EXPECT_EQ(shown(std::string(kDialogs) + "RateUs"), c.rateUs) << "level " << c.level;
        EXPECT_EQ(GameContants::coinsInHand, c.coinsAfter) << "level " << c.level;
        EXPECT_EQ(GameContants::UnlockedLevel, c.unlockedAfter) << "level " << c.level;
        EXPECT_EQ(prefs.hasKey("UNLOCK_VEHICLE"), c.unlockedAfter != c.unlocked) << "level " << c.level;
        if (c.rateUs) {
            auto* q = engine->findByPath(std::string(kDialogs) + "RateUs/Text")->getComponent<eng::Label>();
            EXPECT_EQ(q->getText(), "Do you want to rate us?");
        }
    }
}

TEST_F(Hud, ThePayoutOnTopOfTheLargestBalanceKeepsItThere) {
    GameContants::UnlockedLevel = 1;
    openLevel(0);
    // The payout of 500 would pass INT_MAX by 400, and signed overflow is undefined in C++, so the
    // sum has to stop at the limit. The balance is set after openLevel so that opening the level
    // cannot replace it.
    GameContants::coinsInHand = INT_MAX - 100;
    hud()->showLevelCompleteDialogWithDelay(5);
    frames(1);
    EXPECT_EQ(GameContants::coinsInHand, INT_MAX);
    EXPECT_EQ(prefs.getInt("COINS_IN_HAND"), INT_MAX);
    EXPECT_EQ(GameContants::UnlockedLevel, 2);
    hud()->TotalCoinsInHande();
    EXPECT_EQ(GameContants::coinsInHand, INT_MAX);
}

TEST_F(Hud, TimeOutFailsTheLevelAndTheDisplayNeverGoesBelowZero) {
    openLevel(0);
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    auto* timer = engine->findObjectOfType<game::Timer>();
    timer->TimeToFinishThisLev = 1.0f;
    // Ninety frames, about thirty more than the remaining second needs. They give the display a
    // chance to go below zero and the failure a chance to be reported twice.
    seconds(1.5);
    EXPECT_TRUE(shown(std::string(kDialogs) + "Failed"));
    EXPECT_FALSE(GameContants::Timer);
    EXPECT_EQ(adCount("ShowGameFaillScreenAdd"), 1);
    auto text = [&](const char* tag) {
        return engine->findWithTag(tag)->getComponent<eng::Label>()->getText();
    };
    EXPECT_EQ(text("Minutes_Text"), "00");
    EXPECT_EQ(text("Seconds_Text"), "00");
}

// countdownText is static and needs no scene, so this test runs without the fixture.
TEST(Countdown, ShowsMinutesAndSecondsOfTheRemainingWholeSeconds) {
    struct Case {
        float seconds;
        const char* minutes;
        const char* secs;
    };
    // Part seconds round up: 119.2 becomes 120 and shows 02:00, and 0.4 still shows 00:01, so zero
    // appears only when the time is used up. Negative values show as zero, and minutes run on past
    // 59 because there is no hour field.
    const Case cases[] = {
        {125.0f, "02", "05"}, {120.0f, "02", "00"},  {59.0f, "00", "59"}, {60.0f, "01", "00"},
        {119.2f, "02", "00"}, {0.4f, "00", "01"},    {0.0f, "00", "00"},  {-0.7f, "00", "00"},
        {-75.0f, "00", "00"}, {3600.0f, "60", "00"},
    };
    for (const Case& c : cases) {
        auto [m, s] = game::Timer::countdownText(c.seconds);
        EXPECT_EQ(m, c.minutes) << c.seconds;
        EXPECT_EQ(s, c.secs) << c.seconds;
    }
    // NaN fails every ordered comparison and converting it to an integer is undefined, so a plain
    // limit check could let it through.
    EXPECT_EQ(game::Timer::countdownText(std::numeric_limits<float>::quiet_NaN()).first, "00");
}

TEST_F(Hud, ControlModeButtonsSetTheSchemeTheFlagsAndTheMark) {
    struct Case {
        int id;
        eng::ControlScheme scheme;
        bool tilt;
        bool wheel;
        const char* marked;
    };
    // The level starts in mode 0, so going through 2, 1 and 0 makes each call a real change of
    // scheme.
    const Case cases[] = {{2, eng::ControlScheme::TouchButtons, false, false, "Buttons"},
                          {1, eng::ControlScheme::Tilt, true, false, "Tilt"},
                          {0, eng::ControlScheme::SteeringWheel, false, true, "Steering"}};
    openLevel(0);
    auto* controls = engine->findByPath("HUD")->getComponent<eng::MobileDrivingControls>();
    EXPECT_EQ(controls->getScheme(), eng::ControlScheme::SteeringWheel) << "the menu's mode 0 from the start";
    for (const Case& c : cases) {
        hud()->ChangeVehicleControls(c.id);
        EXPECT_EQ(controls->getScheme(), c.scheme);
        EXPECT_EQ(eng::VehicleSettings::steerWithTilt, c.tilt);
        EXPECT_EQ(eng::VehicleSettings::steerWithWheel, c.wheel);
        for (const char* name : {"Steering", "Tilt", "Buttons"}) {
            auto* mark = engine->findByPath(std::string(kDialogs) + "Paused/" + name + "/Mark")
                             ->getComponent<eng::UiImage>();
            // All three marks are read for each mode, so the previous one must have gone out. The
            // name is wrapped in std::string to compare characters, not pointers.
            EXPECT_EQ(mark->enabled(), std::string(name) == c.marked) << c.id << " " << name;
        }
    }
    // The scheme stays as the last row left it, while the number itself is still stored in
    // vehicleControls.
    hud()->ChangeVehicleControls(7);
    EXPECT_EQ(controls->getScheme(), eng::ControlScheme::SteeringWheel) << "an unknown mode changes nothing";
    EXPECT_EQ(GameContants::vehicleControls, 7);
}

TEST_F(Hud, DoorsFreezeTheBusAndSwitchToTheParkingCamera) {
    openLevel(0);
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    auto* body = engine->findByPath("Bus")->getComponent<eng::Rigidbody>();
    auto* controls = engine->findByPath("HUD")->getComponent<eng::MobileDrivingControls>();
    // 2.5 of 5.0 fills half of the image.
    hud()->FilledParkingSprite(2.5f, 5.0f);
    auto* fill = engine->findByPath("HUD/ParkingProgress")->getComponent<eng::UiImage>();
    EXPECT_TRUE(shown("HUD/ParkingProgress"));
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.5f);
    hud()->showDoorOpenBTN();
    EXPECT_FALSE(shown("HUD/ParkingProgress"));
    // A kinematic body ignores forces and gravity, so the bus cannot roll while its doors are
    // open.
    EXPECT_TRUE(body->isKinematic());
    EXPECT_TRUE(controls->handBrake());
    EXPECT_FALSE(shown("HUD/Controls"));
    EXPECT_TRUE(shown("Bus/ParkingCam"));
    hud()->showDoorCloseBTN();
    EXPECT_FALSE(body->isKinematic());
    EXPECT_FALSE(controls->handBrake());
    EXPECT_TRUE(shown("HUD/Controls"));
    EXPECT_FALSE(shown("Bus/ParkingCam"));
    // The progress image was hidden when the doors opened, so this checks that zero progress does
    // not bring it back.
    hud()->FilledParkingSprite(0, 5);
    EXPECT_FALSE(shown("HUD/ParkingProgress"));
}

TEST_F(Hud, RestartHomeAndNextGoThroughTheLoadingScreen) {
    struct Case {
        const char* op;
        int level;
        const char* endScene;
        int levelAfter;
    };
    // Only showNextLevel may change the level number. From 3 it goes to 4, but from 9, the last
    // level, it stays at 9 and ends in the menu.
    const Case cases[] = {{"gameRestart", 3, "Gameplay", 3},
                          {"showNextLevel", 3, "Gameplay", 4},
                          {"showNextLevel", 9, "MainMenu", 9},
                          {"showHomeScreen", 3, "MainMenu", 3}};
    for (const Case& c : cases) {
        GameContants::resetToProcessStart();
        openLevel(c.level);
        // Pausing first stops game time, so each operation has to set the scale back to 1 itself;
        // otherwise the next scene would start frozen.
        hud()->showLevelPausedDialogWithDelay(0);
        frames(1);
        // Forgets the scenes loaded by openLevel, so the first entry is the one the operation
        // asked for.
        loaded.clear();
        // The operation is called by its name through the registry, and the assertion stops the
        // test if the call does not succeed.
        ASSERT_TRUE(engine->registry().call(*hud(), c.op, {}));
        EXPECT_EQ(engine->time().timeScale(), 1.0) << c.op;
        frames(1);
        ASSERT_FALSE(loaded.empty()) << c.op;
        EXPECT_EQ(loaded.front(), "Loading") << c.op;
        // Going home asks for an advertisement; a full-screen ad holds game time until closed.
        for (int i = 0; i < 1200 && scenes->current().name != c.endScene; ++i) {
            if (auto* overlay = engine->findObjectOfType<eng::AdOverlay>();
                overlay && overlay->fullScreenShown()) {
                overlay->Close();
            }
            frames(1);
        }
        EXPECT_EQ(scenes->current().name, c.endScene) << c.op;
        EXPECT_EQ(GameContants::currentLevel, c.levelAfter) << c.op;
    }
}

TEST_F(Hud, RestartingRepeatsTheWholeSetUp) {
    openLevel(0);
    // Looks the coins up again on every call, because the restart replaces the level's objects and
    // a kept pointer would dangle.
    auto coinCount = [&] {
        eng::GameObject* coins = engine->findByPath("Level0/Coins");
        return coins ? coins->childCount() : 0u;
    };
    const size_t coins = coinCount();
    // With no coins there would be no child to destroy, and coins - 1 would wrap round to a huge
    // unsigned number.
    ASSERT_GT(coins, 0u);
    engine->destroy(engine->findByPath("Level0/Coins")->child(0));
    // Moves the bus off its start point, so that the position check after the restart cannot pass
    // by the bus having stayed put.
    engine->findByPath("Bus")->transform().setPosition({30, 0, 60});
    frames(1);
    EXPECT_EQ(coinCount(), coins - 1);
    hud()->gameRestart();
    frames(1);
    ASSERT_EQ(scenes->current().name, "Loading");
    framesUntilScene("Gameplay");
    frames(1);
    EXPECT_EQ(coinCount(), coins) << "every coin is back";
    const glm::vec3 start = engine->findByPath("VehiclePositions/Level0")->transform().position();
    EXPECT_NEAR(glm::distance(engine->findByPath("Bus")->transform().position(), start), 0.0f, 0.05f);
    EXPECT_FALSE(hud()->levelEnded());
}

} // namespace
