// What the player sees and hears of the bus while driving a level: the instruments, the lamps and
// signals, the camera views, the pause key, the notes about the ride and the level's result.
#include "engine/ads/ad_overlay.h"
#include "engine/input/input_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/clear_view_camera.h"
#include "engine/render/follow_camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_layers.h"
#include "engine/scene/raycast_source.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_system.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "engine/vehicle/vehicle_lights.h"
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/passenger_look.h"
#include "game/level/bus_cameras.h"
#include "game/level/bus_instruments.h"
#include "game/level/driving_hints.h"
#include "game/level/game_over.h"
#include "game/level/level_result.h"
#include "game/level/ride_quality.h"
#include "game/level/route_guide.h"
#include "game/level/route_line.h"
#include "game/level/timer.h"
#include "level_fixture.h"

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <set>

using game::GameContants;
using level_test::kDialogs;
using level_test::LevelFixture;

namespace {

// Drives levels through the same keys, screen buttons and HUD calls as the player, then reads the
// labels, lamps and counters. Tests usually begin with drive, which leaves the bus standing with
// its engine running. Keys go in through tap or the input system, while setScriptedInput works the
// pedals and the wheel directly.
class BusFeedback : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        engine->addSystem(&input);
        ui = std::make_unique<eng::UiSystem>(*engine);
        engine->addSystem(ui.get());
        // The clicks in the tests go through the UI system, so it is given a fixed screen size to
        // lay the buttons out on.
        ui->setScreenSize(1280, 720);
    }
    void TearDown() override {
        // The engine holds a plain pointer to the UI system, so it is removed while the fixture
        // still owns it.
        engine->removeSystem(ui.get());
        LevelFixture::TearDown();
    }
    /// Frames as the player sees them, with every full-screen advertisement closed at once (they hold
    /// game time, and their arrival depends on the ad networks' threads).
    void frames(int n) {
        // Goes one frame at a time, so an advertisement that appears during one frame is closed
        // before the next.
        for (int i = 0; i < n; ++i) {
            if (auto* overlay = engine->findObjectOfType<eng::AdOverlay>();
                overlay && overlay->fullScreenShown()) {
                overlay->Close();
            }
            LevelFixture::frames(1);
        }
    }
    // 60 frames make a second. Adding 0.5 rounds to the nearest frame, so a product just under a
    // whole number does not lose one.
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    /// Opens `level`, closes the objective and starts the engine.
    void drive(int level) {
        openLevel(level);
        frames(1);
        // The objective dialog is open after loading and is closed before the engine is started.
        hud()->gameResumed();
        hud()->StartVehicleEngine();
        frames(2);
    }
    void tap(const char* key) {
        // The frames after the tap let the components that read the key act before the test looks
        // at the result.
        input.input().tapKey(key);
        frames(2);
    }
    // Looked up on every call. A test may open a level twice, and a pointer kept from the first
    // would belong to the old scene.
    eng::GameObject* busObject() const { return engine->findByPath("Bus"); }
    eng::DrivableVehicle* bus() const { return busObject()->getComponent<eng::DrivableVehicle>(); }
    eng::VehicleLights* lights() const { return busObject()->getComponent<eng::VehicleLights>(); }
    std::string text(const std::string& path) const {
        return engine->findByPath(path)->getComponent<eng::Label>()->getText();
    }
    eng::Color lampColor(const char* lamp) const {
        return engine->findByPath(std::string("Bus/Lights/") + lamp)
            ->getComponent<eng::MeshRenderer>()
            ->color();
    }
    /// Holds the scripted pedals until the speed reaches `kmh` (or `maxSeconds` pass).
    void speedUpTo(float kmh, float maxSeconds = 15.0f) {
        // The arguments are throttle, steering and brake. The throttle stays down on return, so
        // the caller must set the next input or clear it. Running out of time is not reported
        // either, so a test that depends on the speed checks it afterwards.
        bus()->setScriptedInput(1, 0, 0);
        for (int i = 0; i < maxSeconds * 60 && bus()->speedKmh() < kmh; ++i) {
            frames(1);
        }
    }

    eng::InputSystem input;
    std::unique_ptr<eng::UiSystem> ui;
};

TEST_F(BusFeedback, InstrumentsShowSpeedGearAndRidersAgainstSeats) {
    openLevel(5); // two riders on board from the start
    frames(2);
    EXPECT_EQ(text("HUD/Instruments/Gear/Letter"), "N") << "engine off";
    EXPECT_EQ(text("HUD/Instruments/Passengers/Count"), "2/8");
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    speedUpTo(20.0f);
    frames(1);
    EXPECT_EQ(text("HUD/Instruments/Gear/Letter"), "D");
    const int shown = std::stoi(text("HUD/Instruments/Speed"));
    // Leaves room for the rounding to a whole number and for a small change of speed while the bus
    // is still gaining.
    EXPECT_NEAR(shown, bus()->speedKmh(), 1.5f) << "km/h, whole numbers";
    EXPECT_GE(shown, 19);
}

TEST_F(BusFeedback, TheRiderCountFollowsPassengersGettingOffAndOn) {
    openLevel(5); // two riders on board from the start
    frames(2);
    ASSERT_EQ(text("HUD/Instruments/Passengers/Count"), "2/8");
    std::vector<eng::GameObject*> riders;
    // A std::function, because the lambda calls itself. It goes through the whole tree under the
    // bus, since riders sit below their seats and not directly under the root.
    std::function<void(eng::GameObject&)> collect = [&](eng::GameObject& o) {
        if (o.getComponent<game::PassengerArrival>()) {
            riders.push_back(&o);
        }
        for (eng::Transform* c : o.transform().children()) {
            collect(c->gameObject());
        }
    };
    collect(*busObject());
    ASSERT_EQ(riders.size(), 2u);
    eng::Transform* seat = riders[0]->transform().parent();
    // The rider still exists but is no longer below the bus, so the count has to follow the object
    // tree and not a number kept at boarding.
    riders[0]->transform().setParent(nullptr, true);
    frames(1);
    EXPECT_EQ(text("HUD/Instruments/Passengers/Count"), "1/8") << "one got off";
    riders[0]->transform().setParent(seat, true);
    frames(1);
    EXPECT_EQ(text("HUD/Instruments/Passengers/Count"), "2/8") << "and back on";
    // Removes the component and leaves the object on its seat, so sitting below the bus is not
    // enough to be counted.
    engine->destroy(riders[1]->getComponent<game::PassengerArrival>());
    frames(1);
    EXPECT_EQ(text("HUD/Instruments/Passengers/Count"), "1/8") << "a rider that is no passenger any more";
}

TEST_F(BusFeedback, TheMiniMapDrawsTheWayToTheNextTarget) {
    drive(0);
    frames(2);
    auto* guide = engine->findObjectOfType<game::RouteGuide>();
    auto* line = engine->findObjectOfType<game::RouteLine>();
    ASSERT_TRUE(guide && line && guide->currentTarget());
    eng::GameObject* mapLine = engine->findByPath("RouteGuide/MapLine");
    EXPECT_TRUE(mapLine->activeSelf());
    glm::vec3 a = busObject()->transform().position(), b = guide->currentTarget()->transform().position();
    // Heights are dropped because the line is measured on the flat map. A target above or below
    // the bus must not make it longer.
    a.y = b.y = 0;
    EXPECT_NEAR(line->lengthMetres(), glm::distance(a, b), 0.5f);
    // The line is one object stretched between both ends, so its position is halfway from the bus
    // to the target.
    const glm::vec3 mid = mapLine->transform().position();
    EXPECT_NEAR(mid.x, (a.x + b.x) / 2, 0.5f);
    EXPECT_NEAR(mid.z, (a.z + b.z) / 2, 0.5f);
    EXPECT_EQ(mapLine->getComponent<eng::MeshRenderer>()->layer(), eng::layers::kMiniMap)
        << "the map's alone";
}

TEST_F(BusFeedback, IndicatorsBlinkTickAndSwitchOffAfterTheTurn) {
    drive(0);
    tap("q");
    // The indicator is -1 for left, 1 for right and 0 for off.
    EXPECT_EQ(lights()->indicator(), -1);
    EXPECT_TRUE(busObject()->findChild("SignalSounds/bus_indicator")) << "the relay ticks";
    std::set<bool> phases;
    std::set<float> lampReds;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        phases.insert(lights()->indicatorLit());
        // Collects the green channel, which is enough to tell the lit colour from the unlit one.
        // Exactly two values in a second mean that the lamp switches and does not fade.
        lampReds.insert(lampColor("IndicatorFL").g);
        EXPECT_EQ(lampColor("IndicatorFR"), lights()->indicatorOff) << "only the left side blinks";
    }
    EXPECT_EQ(phases.size(), 2u) << "on and off within a second";
    EXPECT_EQ(lampReds.size(), 2u);
    tap("e");
    EXPECT_EQ(lights()->indicator(), 1) << "the other side takes over";

    // Turn the bus (frozen, so the test turns it) by 90 degrees with the wheel straight.
    auto* body = busObject()->getComponent<eng::Rigidbody>();
    body->setKinematic(true);
    // Thirty steps of 3 degrees make the 90. A frame after each step lets the lights follow the
    // turn as it grows, and the loop ends as soon as the indicator goes off.
    for (int i = 0; i < 30 && lights()->indicator() != 0; ++i) {
        eng::Transform& t = busObject()->transform();
        t.setRotation(t.rotation() * glm::angleAxis(glm::radians(-3.0f), glm::vec3(0, 1, 0)));
        frames(1);
    }
    EXPECT_EQ(lights()->indicator(), 0) << "cancelled by the turn";
}

TEST_F(BusFeedback, BrakeReversingAndHeadlampsLightWithTheirControls) {
    drive(0);
    EXPECT_FALSE(lights()->brakeLightsOn());
    bus()->setScriptedInput(0, 0, 1);
    frames(10);
    EXPECT_TRUE(lights()->brakeLightsOn()) << "standing on the brake";
    EXPECT_EQ(lampColor("BrakeL"), lights()->brakeOn);
    // Gives the controls back to the keys, which the rest of the test uses.
    bus()->clearScriptedInput();
    frames(2);
    EXPECT_FALSE(lights()->brakeLightsOn());

    tap("r");
    seconds(1);
    EXPECT_EQ(bus()->gearLetter(), "R");
    EXPECT_TRUE(lights()->reversingLightsOn());
    EXPECT_EQ(lampColor("ReverseR"), lights()->reversingOn);
    EXPECT_EQ(text("HUD/Instruments/Gear/Letter"), "R");

    tap("l");
    EXPECT_TRUE(lights()->headlightsOn());
    EXPECT_EQ(lampColor("HeadlightL"), lights()->headlightOn);
    // Compared with a count taken just before, so that one tap has to add exactly one sound of the
    // horn.
    const int horns = lights()->hornCount();
    tap("h");
    EXPECT_EQ(lights()->hornCount(), horns + 1);
    EXPECT_TRUE(busObject()->findChild("SignalSounds/bus_horn"));
}

TEST_F(BusFeedback, OnScreenButtonsReachTheSameSignals) {
    drive(0);
    // click returns an empty text when the button was pressed, so a failure prints the text it
    // gave and the path.
    auto click = [&](const char* path) { EXPECT_EQ(ui->click(*engine->findByPath(path)), "") << path; };
    click("HUD/Instruments/LeftArrow");
    EXPECT_EQ(lights()->indicator(), -1);
    click("HUD/SignalButtons/Lights");
    EXPECT_TRUE(lights()->headlightsOn());
    click("HUD/SignalButtons/Horn");
    EXPECT_EQ(lights()->hornCount(), 1);
    auto* cameras = engine->findObjectOfType<game::BusCameras>();
    click("HUD/SignalButtons/Camera");
    // A fresh level starts in the chase view, and one press moves on to the next, the cab.
    EXPECT_EQ(cameras->viewName(), "cab");
}

TEST_F(BusFeedback, TheCameraKeyCyclesTheViewsAndAnyControlLeavesTheBoardingView) {
    drive(0);
    auto* cameras = engine->findObjectOfType<game::BusCameras>();
    ASSERT_TRUE(cameras);
    std::vector<std::string> seen{cameras->viewName()};
    // Three views, so the third press comes back to the first.
    for (int i = 0; i < 3; ++i) {
        tap("c");
        seen.push_back(cameras->viewName());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"chase", "cab", "top", "chase"}));

    // Offering the door button switches to the boarding camera, which lies outside the cycle of
    // the camera key.
    hud()->showDoorOpenBTN();
    frames(1);
    EXPECT_TRUE(shown("Bus/ParkingCam"));
    tap("w");
    EXPECT_FALSE(shown("Bus/ParkingCam")) << "a driving key brings the driving view back";
    EXPECT_EQ(cameras->viewName(), "chase") << "and does not change the view";
}

TEST_F(BusFeedback, PKeyPausesAndResumesLikeThePauseButton) {
    openLevel(0);
    frames(1);
    hud()->gameResumed();
    tap("p");
    EXPECT_FALSE(hud()->paused()) << "nothing to pause before the engine runs";
    hud()->StartVehicleEngine();
    tap("p");
    EXPECT_TRUE(hud()->paused());
    EXPECT_TRUE(shown(std::string(kDialogs) + "Paused"));
    // Game time stands still while frames go on, so the next tap also proves that the key is read
    // without game time passing.
    EXPECT_EQ(engine->time().timeScale(), 0.0);
    EXPECT_EQ(adCount("ShowGamePausedAdd"), 1);
    tap("p");
    EXPECT_FALSE(hud()->paused());
    EXPECT_FALSE(shown(std::string(kDialogs) + "Paused"));
    EXPECT_EQ(engine->time().timeScale(), 1.0);
}

TEST_F(BusFeedback, RideIncidentsShowANoteAndCountOnce) {
    drive(0);
    auto* ride = engine->findObjectOfType<game::RideQuality>();
    ASSERT_TRUE(ride);
    speedUpTo(30.0f);
    // A brake of 0.3 held for one second must stay under the limit for hard braking.
    bus()->setScriptedInput(0, 0, 0.3f); // firm but fine
    seconds(1);
    EXPECT_EQ(ride->incidents(), 0);
    speedUpTo(30.0f);
    bus()->setScriptedInput(0, 0, 1);
    seconds(2);
    // Full braking lasts for many frames, and all of them belong to one incident.
    EXPECT_EQ(ride->incidentsOf(game::RideQuality::Incident::HardBraking), 1) << "one stop, one incident";
    EXPECT_TRUE(shown("HUD/RideNote"));
    EXPECT_EQ(text("HUD/RideNote/Text"),
              game::RideQuality::noteText(game::RideQuality::Incident::HardBraking));
    // Half a second more than the note's own time, so the check does not fall on the frame in
    // which it goes.
    seconds(ride->noteSeconds + 0.5);
    EXPECT_FALSE(shown("HUD/RideNote"));

    // The throttle is still down after speedUpTo, so the bus is rolling when the doors open.
    speedUpTo(15.0f);
    hud()->showDoorOpenBTN();
    frames(2);
    EXPECT_EQ(ride->incidentsOf(game::RideQuality::Incident::DoorsWhileMoving), 1);
    hud()->showDoorCloseBTN();

    // Off the road to the right, over the kerb.
    bus()->setScriptedInput(0.6f, 0.6f, 0);
    // Throttle and steering of 0.6 for four seconds. The bus may meet the kerb more than once on
    // the way, so the check asks for one incident or more.
    seconds(4);
    EXPECT_GE(ride->incidentsOf(game::RideQuality::Incident::Sidewalk), 1);
}

TEST_F(BusFeedback, HoldingTheBrakeKeyFromTownSpeedsIsAFirmStopNotAHardOne) {
    drive(0);
    auto* ride = engine->findObjectOfType<game::RideQuality>();
    ASSERT_TRUE(ride);
    for (float kmh : {50.0f, 20.0f, 8.0f}) {
        SCOPED_TRACE(kmh);
        speedUpTo(kmh);
        // speedUpTo may have stopped at its time limit. Without this check a bus that was too slow
        // would pass the braking test for nothing.
        ASSERT_GE(bus()->speedKmh(), kmh - 1.0f);
        // Lifts the scripted throttle, so that the key alone decides what the pedals do.
        bus()->clearScriptedInput();
        input.input().pressKey("s");
        for (int i = 0; i < 10 * 60 && bus()->speedKmh() > 0.1f; ++i) {
            frames(1);
        }
        // The key stays down for half a second more. The bus must remain at rest, and a late
        // incident would still be counted.
        frames(30);
        input.input().releaseKey("s");
        EXPECT_LE(bus()->speedKmh(), 0.1f) << "the key stops the bus";
        EXPECT_EQ(ride->incidents(), 0);
    }
}

TEST_F(BusFeedback, ACrashCountsAgainstTheRide) {
    drive(0);
    auto* ride = engine->findObjectOfType<game::RideQuality>();
    // A wall across the lane 30 m ahead.
    eng::GameObject* wall = engine->createObject("Wall");
    // The wall is 12 m wide, 4 m high and 1 m thick. Raised by 2 m its foot is level with the
    // bus's origin, and turned like the bus it stands square across its path.
    const glm::vec3 at = busObject()->transform().position() + busObject()->transform().forward() * 30.0f;
    wall->transform().setPosition(at + glm::vec3(0, 2, 0));
    wall->transform().setRotation(busObject()->transform().rotation());
    wall->addComponent<eng::BoxCollider>()->setSize({12, 4, 1});
    bus()->setScriptedInput(1, 0, 0);
    seconds(8);
    // The throttle stays down after the first hit, so more impacts may follow and the exact number
    // is left open.
    EXPECT_GE(bus()->impactCount(), 1);
    EXPECT_GE(ride->incidentsOf(game::RideQuality::Incident::Collision), 1);
}

TEST_F(BusFeedback, FirstRunHintsComeOneAtATimeAndNeverAgainOnceDone) {
    openLevel(0);
    frames(2);
    auto* hints = engine->findObjectOfType<game::DrivingHints>();
    // -1 means that no hint is showing. The others are numbered from 0, while the counter on the
    // screen starts at 1.
    EXPECT_EQ(hints->showing(), -1) << "not over the objective dialog";
    hud()->gameResumed();
    hud()->StartVehicleEngine();
    frames(2);
    ASSERT_EQ(hints->showing(), 0);
    EXPECT_EQ(text("HUD/Hint/Text"), game::DrivingHints::hints()[0]);
    EXPECT_EQ(text("HUD/Hint/Counter"), "1/4");
    EXPECT_EQ(ui->click(*engine->findByPath("HUD/Hint/Ok")), "");
    frames(1);
    EXPECT_EQ(hints->showing(), 1);
    hud()->showLevelPausedDialogWithDelay(0);
    frames(2);
    EXPECT_FALSE(shown("HUD/Hint")) << "hidden behind the pause dialog";
    hud()->gameResumed();
    frames(1);
    EXPECT_EQ(hints->showing(), 1) << "the same hint comes back";
    // The return key dismisses a hint just as the Ok button does.
    input.input().tapKey("return");
    frames(2);
    EXPECT_EQ(hints->showing(), 2);
    EXPECT_EQ(prefs.getInt("DrivingHintsDone"), 0) << "not done until the last is dismissed";
    // Two calls for the third and the fourth hint, without a frame between them. The second must
    // take the hint the first has brought up.
    hints->DismissHint();
    hints->DismissHint();
    frames(1);
    EXPECT_TRUE(hints->done());
    EXPECT_FALSE(shown("HUD/Hint"));
    EXPECT_EQ(prefs.getInt("DrivingHintsDone"), 1);
    EXPECT_GT(prefs.saveCount(), 0);

    drive(0);
    frames(5);
    // The component is looked up again because the level was reopened. The new one has to learn
    // from the saved pref that the hints are done.
    EXPECT_EQ(engine->findObjectOfType<game::DrivingHints>()->showing(), -1) << "never again";
}

TEST_F(BusFeedback, PassengersComeInSeveralLooks) {
    openLevel(7); // seven passengers wait at the first stop
    std::set<int> looks;
    std::set<float> heights;
    for (int i = 0; i < 7; ++i) {
        eng::GameObject* p = engine->findByPath("Level7/Passengers/P" + std::to_string(i));
        ASSERT_TRUE(p);
        looks.insert(p->getComponent<game::PassengerLook>()->appliedLook());
        heights.insert(p->transform().localScale().y);
        // appliedLook is an index into the table of looks, so the shirt colour there must be the
        // one on the torso.
        const auto& look =
            game::PassengerLook::looks()[p->getComponent<game::PassengerLook>()->appliedLook()];
        EXPECT_EQ(p->findChild("Body/Torso")->getComponent<eng::MeshRenderer>()->color(), look.shirt);
    }
    // Seven passengers may share a look or a height, so the test asks for variety and not for
    // seven different ones.
    EXPECT_GE(looks.size(), 5u);
    EXPECT_GE(heights.size(), 3u) << "not all of one size";
}

TEST(StarRating, FromTheRideAndTheTimeLeft) {
    struct Case {
        int incidents;
        float timeShare;
        int stars;
    };
    // Without incidents, 0.4 of the time left still earns three stars and 0.3 earns two. With
    // three incidents, 0.5 earns two stars and 0.25 one. A smooth ride keeps two stars even at
    // 0.1, where a single incident lowers it to one.
    const Case cases[] = {{0, 0.5f, 3}, {0, 0.4f, 3},  {0, 0.3f, 2}, {1, 0.5f, 2}, {2, 0.2f, 2},
                          {3, 0.5f, 2}, {3, 0.25f, 1}, {5, 0.1f, 1}, {0, 0.1f, 2}, {1, 0.1f, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(game::LevelResult::starRating(c.incidents, c.timeShare), c.stars)
            << c.incidents << " incidents, " << c.timeShare << " of the time left";
    }
}

TEST_F(BusFeedback, CompleteDialogShowsTheRunAndKeepsTheBestRating) {
    GameContants::UnlockedLevel = 1;
    drive(0);
    seconds(1);
    hud()->showLevelCompleteDialogWithDelay(5);
    frames(2);
    auto* result = engine->findObjectOfType<game::LevelResult>();
    EXPECT_EQ(result->lastStars(), 3) << "a smooth ride with nearly all the time left";
    EXPECT_EQ(result->coinsEarned(), 500) << "the level's reward";
    EXPECT_EQ(text(std::string(kDialogs) + "Complete/Coins"), "COINS EARNED  500");
    auto* timer = engine->findObjectOfType<game::Timer>();
    // The expected text is made from the timer's own value, so it does not depend on how many
    // frames the run took.
    auto [m, s] = game::Timer::countdownText(timer->TimeToFinishThisLev);
    EXPECT_EQ(text(std::string(kDialogs) + "Complete/TimeLeft"), "TIME LEFT  " + m + ":" + s);
    EXPECT_EQ(prefs.getInt("BestStars_0"), 3);
    EXPECT_TRUE(prefs.saveCount() > 0);

    // A worse run later keeps the best.
    drive(0);
    // One second left and one collision: both parts of the rating are poor, which gives the single
    // star expected below.
    engine->findObjectOfType<game::Timer>()->TimeToFinishThisLev = 1.0f;
    engine->findObjectOfType<game::RideQuality>()->report(game::RideQuality::Incident::Collision);
    hud()->showLevelCompleteDialogWithDelay(5);
    frames(2);
    EXPECT_EQ(engine->findObjectOfType<game::LevelResult>()->lastStars(), 1);
    // The saved rating is kept per level, with the level's number at the end of the key, and a
    // lower result does not replace it.
    EXPECT_EQ(prefs.getInt("BestStars_0"), 3);
    EXPECT_EQ(game::LevelResult::bestStars(*engine, 0), 3);
}

TEST_F(BusFeedback, FailedDialogSaysWhy) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string reason;
    };
    // The bus is put `offset` metres from the fail zone's middle (in the zone's frame), facing along
    // the zone's +Z, and driven into it; the zone's trigger fails the level.
    auto zone = [this](const char* path, glm::vec3 offset) {
        // Returns the drive as a function to be run later. Path and offset are copied because
        // `zone` has returned by then, and the objects are looked up inside because the level is
        // opened after the table is built.
        return [this, path, offset] {
            eng::GameObject* z = engine->findByPath(std::string("Level1/FailZones/") + path);
            // The offset is turned with the zone, so {0, 0, -36} is 36 m behind its middle
            // whichever way the zone faces.
            busObject()->transform().setPosition(z->transform().position() +
                                                 z->transform().rotation() * offset);
            busObject()->transform().setRotation(z->transform().rotation());
            // Lets the new position take effect before the throttle goes down.
            frames(1);
            bus()->setScriptedInput(1, 0, 0);
            seconds(3);
        };
    };
    const Case cases[] = {
        {"time", [this] { engine->findObjectOfType<game::Timer>()->TimeToFinishThisLev = 0.2f; },
         "Time ran out before the route was done."},
        {"water", zone("Water", {0, 0, -36}), "The bus drove into the water."},
        {"closed road", zone("Closed_B7_B6", {0, 0, -10}), "The bus drove into a closed road."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the level anew for each case, so the failed dialog of the case before cannot
        // satisfy the checks.
        drive(1);
        c.fail();
        // Enough for the 0.2 seconds of the first case to run out and for the dialog to appear.
        seconds(1);
        ASSERT_TRUE(shown(std::string(kDialogs) + "Failed"));
        EXPECT_EQ(text(std::string(kDialogs) + "Failed/Text"), c.reason);
    }
}

} // namespace
