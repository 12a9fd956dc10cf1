/*
 * Drives a bus-sized vehicle component through whole engine frames and checks its motion, the
 * input it settles on, its wheel objects, its sounds and its tuning data. Most tests build the
 * scene, start the engine, set a scripted input that stays in force until it is changed or
 * cleared, and run frames until a condition holds or time runs out. The sound tests add an audio
 * system on a null device that logs each clip it is asked to play. The final test runs the same
 * component on a physics system without a real world.
 */
#include "vehicle_test_support.h"

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_system.h"
#include "engine/scene/scene_loader.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "engine/vehicle/driving_controls.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace eng;
using physics_test::PhysicsScene;
using physics_test::TriggerLog;

namespace {

// A bus-sized test vehicle (the city bus tuning) on a large flat ground, built like the bus: four
// "Vehicle"-tagged box colliders two levels below the root, wheels as child objects.
struct VehicleScene : PhysicsScene {
    // `beforeSettling` runs when the scene is complete but no frame has run, so a test can set up
    // a state the vehicle must start in. Settling then gives the suspension one second to come to
    // rest. Tests that still have to change the tuning or add systems pass false and run the first
    // frames themselves.
    explicit VehicleScene(bool settle = true, float slopeDegrees = 0.0f,
                          const std::function<void(VehicleScene&)>& beforeSettling = {})
        : PhysicsScene(vehicle_test::registry()) {
        engine.addSystem(&input);
        // The ground rises towards +Z by slopeDegrees; the bus stands on it facing uphill.
        const glm::quat tilt = glm::angleAxis(glm::radians(-slopeDegrees), glm::vec3(1, 0, 0));
        // The ground box is 2 m thick and its centre lies 1 m down along the tilted normal, so its
        // top surface passes through the origin at any slope.
        GameObject* ground = object("Ground", nullptr, tilt * glm::vec3(0, -1, 0));
        ground->transform().setRotation(tilt);
        box(ground, {3000, 2, 3000})->friction = 0.9f;

        root = object("Bus", nullptr, tilt * glm::vec3(0, 0.2f, 0));
        root->transform().setRotation(tilt);
        root->setTag("Player");
        rb = root->addComponent<Rigidbody>();
        rb->setMass(11000);
        GameObject* body = object("Body", root);
        // Together the four boxes form a body 2.5 m wide and 12 m long, from 0.35 m to 3.25 m
        // above the root. Its front is therefore 6 m ahead of the root's position, which the
        // collision tests below count on.
        const glm::vec3 centres[] = {
            {0.625f, 1.8f, 3}, {-0.625f, 1.8f, 3}, {0.625f, 1.8f, -3}, {-0.625f, 1.8f, -3}};
        for (const glm::vec3& c : centres) {
            GameObject* part = object("Part", body, c);
            part->setTag("Vehicle");
            box(part, {1.25f, 2.9f, 6});
        }
        GameObject* wheels = object("Wheels", root);
        vehicle = root->addComponent<DrivableVehicle>();
        // Wheel objects are added in the order of the tuning's wheels, because tests match them to
        // the simulated wheels by index.
        for (const VehicleWheelTuning& w : VehicleTuning{}.wheels) {
            vehicle->wheelObjects.emplace_back(object("Wheel", wheels, w.position - glm::vec3(0, 0.3f, 0)));
        }
        if (beforeSettling) {
            beforeSettling(*this);
        }
        if (settle) {
            seconds(1.0);
        }
    }

    ~VehicleScene() { engine.removeSystem(&input); } // the engine (of the base) outlives it

    float speed() const { return vehicle->speedKmh(); }
    glm::vec3 forward() const { return root->transform().forward(); }
    /// Runs until `done` or the time is up; returns whether `done` came true.
    template <typename F>
    bool runUntil(double maxSeconds, F&& done) {
        // Counts frames at 60 per second, so 10 seconds are at most 600 frames. The condition is
        // tested after each frame, never before the first.
        for (int i = 0; i < maxSeconds * 60; ++i) {
            frames(1);
            if (done()) {
                return true;
            }
        }
        return false;
    }

    InputSystem input;
    GameObject* root = nullptr;
    Rigidbody* rb = nullptr;
    DrivableVehicle* vehicle = nullptr;
};

TEST(DrivableVehicle, AcceleratesOnThrottleOnlyAfterStartEngine) {
    VehicleScene s;
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    s.seconds(2.0);
    EXPECT_LT(std::abs(s.speed()), 0.5f) << "no throttle before the engine runs";
    // The script asks for full throttle, but the vehicle passes on none until its engine runs.
    EXPECT_EQ(s.vehicle->lastInput().throttle, 0.0f);
    EXPECT_FALSE(s.vehicle->engineRunning());

    const glm::vec3 start = s.root->transform().position();
    // Starts the engine by message name, as scene objects do, where other tests call the method
    // directly.
    s.root->sendMessage("StartEngine");
    EXPECT_TRUE(s.vehicle->engineRunning());
    s.seconds(5.0);
    EXPECT_GT(s.speed(), 15.0f);
    EXPECT_GT(s.vehicle->rpm(), 600.0f);
    EXPECT_GE(s.vehicle->gear(), 1);
    EXPECT_GT(s.root->transform().position().z - start.z, 10.0f) << "drives along its forward axis";
    // With no steering the bus must hold its line, so a sideways drift of half a metre in five
    // seconds is the limit.
    EXPECT_NEAR(s.root->transform().position().x, start.x, 0.5f);
}

TEST(DrivableVehicle, SteersBrakesToAStopAndHoldsOnTheHandBrake) {
    VehicleScene s;
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.runUntil(10, [&] { return s.speed() > 25.0f; }));

    // Steering right: the heading turns towards the bus's right (-X).
    s.vehicle->setScriptedInput(0.3f, 1.0f, 0.0f);
    s.seconds(3.0);
    // The bus starts out facing +Z. A forward x below -0.3 means that it has turned by more than
    // about 17 degrees.
    EXPECT_LT(s.forward().x, -0.3f);
    EXPECT_GT(s.root->transform().up().y, 0.95f) << "stays upright";

    s.vehicle->setScriptedInput(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(s.runUntil(8, [&] { return std::abs(s.speed()) < 0.5f; })) << "brakes to a stop";
    s.vehicle->clearScriptedInput();
    EXPECT_FALSE(s.vehicle->hasScriptedInput());

    // Full throttle against the hand brake: the bus stays.
    s.vehicle->pressHandBrake();
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    const glm::vec3 held = s.root->transform().position();
    s.seconds(3.0);
    // The scripted input carries only throttle, steering and brake. The hand brake is held
    // separately and must still reach the vehicle beside it.
    EXPECT_TRUE(s.vehicle->lastInput().handBrake);
    EXPECT_LT(glm::length(s.root->transform().position() - held), 0.5f);
    s.vehicle->releaseHandBrake();
    ASSERT_TRUE(s.runUntil(5, [&] { return s.speed() > 5.0f; })) << "released, it drives off";
}

TEST(DrivableVehicle, IgnoresThrottleAndSteeringWhileItCannotBeDriven) {
    VehicleScene s;
    s.vehicle->StartEngine();
    s.vehicle->canBeDriven = false;
    s.vehicle->setScriptedInput(1.0f, 1.0f, 0.0f);
    s.seconds(3.0);
    EXPECT_LT(std::abs(s.speed()), 0.5f);
    EXPECT_EQ(s.vehicle->lastInput().steer, 0.0f);
    // The script was never cleared, so the same input takes effect as soon as driving is allowed.
    s.vehicle->canBeDriven = true;
    ASSERT_TRUE(s.runUntil(5, [&] { return s.speed() > 5.0f; }));
}

TEST(DrivableVehicle, StandsOnItsHandBrakeWhileDisabledAndDrivesOnceEnabled) {
    const float slope = 6.0f;
    // Disabled before the first frame, so the vehicle never gets a moment of normal driving and
    // has to hold the slope from the start.
    VehicleScene s(true, slope, [](VehicleScene& v) { v.vehicle->setEnabled(false); });
    const glm::vec3 parked = s.root->transform().position();
    s.seconds(3.0);
    EXPECT_LT(glm::distance(s.root->transform().position(), parked), 0.3f) << "held on the slope";

    // What the HUD does at engine start: enable, allow driving, send the message.
    s.vehicle->setEnabled(true);
    s.vehicle->canBeDriven = true;
    if (!s.vehicle->engineRunning()) {
        s.root->sendMessage("StartEngine");
    }
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.runUntil(10, [&] { return s.speed() > 10.0f; })) << "drives uphill";
    // On a 6 degree slope, half a metre of height means almost 5 m of road.
    EXPECT_GT(s.root->transform().position().y, parked.y + 0.5f);
}

TEST(DrivableVehicle, RollsBackOnASlopeWithoutItsHandBrake) {
    // The counterpart of the parked test: same slope, but enabled, with no hand brake and the
    // engine off. If it did not roll, holding still there would prove nothing.
    VehicleScene s(true, 6.0f);
    const glm::vec3 start = s.root->transform().position();
    s.seconds(3.0);
    EXPECT_LT(s.root->transform().position().z, start.z - 1.0f) << "the slope is steep enough to matter";
}

TEST(DrivableVehicle, KinematicBodyFreezesTheVehicle) {
    VehicleScene s;
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.runUntil(10, [&] { return s.speed() > 10.0f; }));
    s.rb->setKinematic(true);
    const glm::vec3 frozen = s.root->transform().position();
    s.seconds(2.0);
    // Exact equality is intended: a kinematic body that no code moves must not drift by even a
    // rounding error.
    EXPECT_EQ(s.root->transform().position(), frozen);
    s.rb->setKinematic(false);
    s.seconds(2.0);
    EXPECT_GT(glm::length(s.root->transform().position() - frozen), 1.0f) << "drives on once released";
}

TEST(DrivableVehicle, ReadsTheOnScreenControlsAndTheKeys) {
    VehicleScene s;
    GameObject* hud = s.object("HUD");
    auto* controls = hud->addComponent<MobileDrivingControls>();
    auto* pedal = s.object("Accelerator", hud)->addComponent<PedalControl>();
    auto* left = s.object("Left", hud)->addComponent<HoldButtonControl>();
    auto* right = s.object("Right", hud)->addComponent<HoldButtonControl>();
    controls->acceleratorPedal = pedal;
    controls->steerLeftButton = left;
    controls->steerRightButton = right;
    controls->setScheme(ControlScheme::TouchButtons);
    s.vehicle->StartEngine();

    pedal->setHeld(true);
    left->setHeld(true);
    // A few frames let the vehicle find the controls and read them before the check.
    s.frames(3);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 1.0f);
    EXPECT_EQ(s.vehicle->lastInput().steer, -1.0f);

    controls->pressHandBrake();
    s.frames(3);
    EXPECT_TRUE(s.vehicle->lastInput().handBrake) << "the HUD's hand brake reaches the vehicle";
    // Every on-screen control is let go before the keys are pressed, so the next values can come
    // only from the keyboard.
    controls->releaseHandBrake();
    pedal->setHeld(false);
    left->setHeld(false);

    s.input.input().pressKey("down");
    s.input.input().pressKey("d");
    s.frames(3);
    EXPECT_EQ(s.vehicle->lastInput().brake, s.vehicle->serviceBrake) << "a brake key starts firm, not full";
    EXPECT_EQ(s.vehicle->lastInput().steer, 1.0f);
    EXPECT_FALSE(s.vehicle->lastInput().handBrake);

    // Both keys are still down here. A brake of 0 and a steering of -0.25 show that the script
    // replaces them and is not mixed in.
    s.vehicle->setScriptedInput(0.5f, -0.25f, 0.0f);
    s.frames(3);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 0.5f) << "scripted input replaces every other source";
    EXPECT_EQ(s.vehicle->lastInput().steer, -0.25f);
    EXPECT_EQ(s.vehicle->lastInput().brake, 0.0f);
}

TEST(DrivableVehicle, FindsOnScreenControlsThatAreSwitchedOnAddedOrReplacedLater) {
    VehicleScene s;
    s.vehicle->StartEngine();
    auto holdPedalOf = [&](GameObject* hud) {
        auto* controls = hud->addComponent<MobileDrivingControls>();
        auto* pedal = s.object("Accelerator", hud)->addComponent<PedalControl>();
        controls->acceleratorPedal = pedal;
        pedal->setHeld(true);
        return pedal;
    };
    // Controls that are there but switched off are not read; once switched on they are, within about
    // a second, though nothing was added or removed meanwhile.
    GameObject* first = s.object("FirstHud");
    PedalControl* pedal = holdPedalOf(first);
    first->setActive(false);
    // The vehicle looks for controls only about once a second, so each stage waits 1.5 seconds to
    // be sure that a search falls within it.
    s.seconds(1.5);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 0.0f);
    first->setActive(true);
    // Held anew, so that the check does not depend on a hold lasting through the time the object
    // was switched off.
    pedal->setHeld(true);
    s.seconds(1.5);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 1.0f) << "controls switched on are found";

    // The controls go; others added later are found in turn.
    s.engine.destroy(first);
    s.seconds(1.5);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 0.0f) << "no controls, no throttle";
    holdPedalOf(s.object("SecondHud"));
    s.seconds(1.5);
    EXPECT_EQ(s.vehicle->lastInput().throttle, 1.0f) << "controls added later are found";
}

TEST(DrivableVehicle, AnOnOffBrakeGoesFromFirmToFullWhenHeld) {
    VehicleScene s;
    GameObject* hud = s.object("HUD");
    auto* controls = hud->addComponent<MobileDrivingControls>();
    auto* pedal = s.object("Brake", hud)->addComponent<PedalControl>();
    pedal->pedal = PedalKind::Brake;
    controls->brakePedal = pedal;
    s.vehicle->StartEngine();
    const float service = s.vehicle->serviceBrake;
    // The stages below can be told apart only if the service brake lies strictly between nothing
    // and full.
    ASSERT_GT(service, 0.0f);
    ASSERT_LT(service, 1.0f);

    struct Source {
        const char* name;
        std::function<void(bool)> hold;
    };
    // Both sources are simply on or off and must give the same curve over time, so one loop runs
    // the same steps for each.
    const Source sources[] = {{"the brake key",
                               [&](bool on) {
                                   if (on) {
                                       s.input.input().pressKey("s");
                                   } else {
                                       s.input.input().releaseKey("s");
                                   }
                               }},
                              {"the on-screen pedal", [&](bool on) { pedal->setHeld(on); }}};
    for (const Source& src : sources) {
        SCOPED_TRACE(src.name);
        src.hold(true);
        s.frames(2);
        EXPECT_FLOAT_EQ(s.vehicle->lastInput().brake, service);
        s.seconds(s.vehicle->serviceBrakeSeconds * 0.8);
        EXPECT_FLOAT_EQ(s.vehicle->lastInput().brake, service) << "still the firm service brake";
        // The press has now lasted the whole service time and half of the rise, so the brake must
        // lie between the two levels. With a service time of 1 s and a rise of 0.4 s, this would
        // be 1.2 s after the press, plus the first two frames.
        s.seconds(s.vehicle->serviceBrakeSeconds * 0.2 + s.vehicle->fullBrakeRiseSeconds * 0.5);
        EXPECT_GT(s.vehicle->lastInput().brake, service);
        EXPECT_LT(s.vehicle->lastInput().brake, 1.0f) << "rising";
        s.seconds(s.vehicle->fullBrakeRiseSeconds);
        EXPECT_FLOAT_EQ(s.vehicle->lastInput().brake, 1.0f) << "held on, the full brake";
        src.hold(false);
        s.frames(2);
        EXPECT_EQ(s.vehicle->lastInput().brake, 0.0f);
        src.hold(true);
        s.frames(2);
        EXPECT_FLOAT_EQ(s.vehicle->lastInput().brake, service) << "a fresh press starts firm again";
        // Leaves the brake free, so that the next source starts from nothing and the trigger is
        // later read alone.
        src.hold(false);
        s.frames(2);
    }

    s.input.input().setPadConnected(true, "pad");
    s.input.input().setPadAxis(PadAxis::TriggerLeft, 0.3f);
    s.frames(2);
    // An analogue trigger already says how hard to brake, so a light pull must stay below the firm
    // level that an on-off source starts with.
    EXPECT_LT(s.vehicle->lastInput().brake, service) << "a trigger is used as it stands";
    EXPECT_GT(s.vehicle->lastInput().brake, 0.0f);
}

TEST(DrivableVehicle, WheelObjectsFollowTheSimulatedWheels) {
    VehicleScene s;
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(0.0f, 1.0f, 0.0f);
    s.seconds(1.0);
    const VehicleState st = s.vehicle->state();
    ASSERT_EQ(st.wheels.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        GameObject* w = s.vehicle->wheelObjects[i].get();
        EXPECT_NEAR(glm::distance(w->transform().position(), st.wheels[i].pose.position), 0.0f, 1e-3f);
    }
    // The front wheels are turned to the right, the rear ones are not.
    const glm::quat rel =
        glm::inverse(s.root->transform().rotation()) * s.vehicle->wheelObjects[0]->transform().rotation();
    const glm::quat relRear =
        glm::inverse(s.root->transform().rotation()) * s.vehicle->wheelObjects[2]->transform().rotation();
    // The dot product with the identity quaternion is the cosine of half the turning angle, taken
    // absolute because q and -q are the same rotation. An unturned wheel gives 1, so a gap of 0.01
    // means that the front wheel is turned by about 16 degrees or more.
    EXPECT_GT(std::abs(glm::dot(relRear, glm::quat(1, 0, 0, 0))) -
                  std::abs(glm::dot(rel, glm::quat(1, 0, 0, 0))),
              0.01f);
}

TEST(DrivableVehicle, WheelObjectsStayPutWhileNoFrameIsPresented) {
    VehicleScene s;
    s.engine.setPresented(false);
    std::vector<glm::vec3> placed;
    for (const ObjectRef& w : s.vehicle->wheelObjects) {
        placed.push_back(w->transform().localPosition());
    }
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(1.0f, 0.5f, 0.0f);
    s.seconds(1.0);
    EXPECT_GT(s.vehicle->speedKmh(), 1.0f) << "the vehicle itself drives on";
    for (size_t i = 0; i < placed.size(); ++i) {
        // Local positions are compared, as the world positions change with the moving bus even
        // when the wheel objects are left alone.
        EXPECT_EQ(s.vehicle->wheelObjects[i]->transform().localPosition(), placed[i]) << "wheel " << i;
    }
    s.engine.setPresented(true);
    s.frames(1);
    const VehicleState st = s.vehicle->state();
    EXPECT_NEAR(glm::distance(s.vehicle->wheelObjects[0]->transform().position(), st.wheels[0].pose.position),
                0.0f, 1e-3f)
        << "shown again, the wheels are where the simulation has them";
}

// Sound sources and what a null audio device was asked to play.
struct SoundScene : VehicleScene {
    // Settling is left out of the base so that the audio system and the play listener are in place
    // before the first frame; the scene then settles here.
    SoundScene() : VehicleScene(false) {
        engine.addSystem(&audio);
        device.setPlayListener([this](VoiceId, const VoiceState& v) {
            plays.push_back(v.clip ? v.clip->name() : std::string("?"));
        });
        seconds(1.0);
    }
    ~SoundScene() {
        engine.removeSystem(&audio); // the device goes before the engine's objects
        // The predicate is global and outlives the scene. A test may have set one that refers to
        // its local variables, so it is put back before another test can call it.
        VehicleSettings::soundEnabled = [] { return true; };
    }

    /// True when no vehicle sound is audible now.
    bool silent() const {
        for (int i = 0; i < int(DrivableVehicle::Sound::Count); ++i) {
            const AudioSource* a = vehicle->soundSource(DrivableVehicle::Sound(i));
            if (a && a->isPlaying() && a->volume > 0.0f) {
                return false;
            }
        }
        return true;
    }
    /// Drives through what makes every sound: start, full throttle through the gears, let go at high
    /// rpm, brake hard, reverse.
    void driveAround(const std::function<void()>& everyFrame) {
        vehicle->StartEngine();
        vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
        for (int i = 0; i < 8 * 60; ++i) {
            frames(1);
            everyFrame();
        }
        // Brake to a stop, let go, then press the brake again at the standstill: reverse.
        for (float brake : {1.0f, 0.0f, 1.0f}) {
            vehicle->setScriptedInput(0.0f, 0.0f, brake);
            for (int i = 0; i < 4 * 60; ++i) {
                frames(1);
                everyFrame();
            }
        }
    }

    // Declared before the audio system, which is built on it and must be destroyed first.
    NullAudioDevice device;
    AudioSystem audio{device};
    std::vector<std::string> plays;
};

TEST(DrivableVehicleSounds, PlayWhileSoundIsOn) {
    SoundScene s;
    bool engineHeard = false;
    bool reverseHeard = false;
    s.driveAround([&] {
        const AudioSource* e = s.vehicle->soundSource(DrivableVehicle::Sound::Engine);
        // The flags gather over the whole drive, since no single moment has every sound; reverse
        // is heard only near the end.
        engineHeard = engineHeard || (e && e->isPlaying() && e->volume > 0.0f);
        const AudioSource* r = s.vehicle->soundSource(DrivableVehicle::Sound::Reverse);
        reverseHeard = reverseHeard || (r && r->isPlaying() && r->volume > 0.0f);
    });
    EXPECT_TRUE(engineHeard);
    EXPECT_TRUE(reverseHeard) << "the brake pressed at a stop selects reverse";
    auto played = [&](const std::string& clip) { return std::count(s.plays.begin(), s.plays.end(), clip); };
    EXPECT_GE(played("bus_gear"), 1);
    EXPECT_GE(played("bus_brake"), 1);
    const AudioSource* e = s.vehicle->soundSource(DrivableVehicle::Sound::Engine);
    ASSERT_TRUE(e);
    EXPECT_GT(e->pitch, s.vehicle->engineIdlePitch - 1e-3f);
}

TEST(DrivableVehicleSounds, AreSilentWhileThePredicateSaysNo) {
    SoundScene s;
    bool on = false;
    int asked = 0;
    // Installed before the engine starts, so the very first sound already has to ask.
    VehicleSettings::soundEnabled = [&] {
        ++asked;
        return on;
    };
    bool everSilent = true;
    s.driveAround([&] { everSilent = everSilent && s.silent(); });
    EXPECT_TRUE(everSilent);
    // Stricter than silence: a clip started at volume 0 would also be logged and fail here.
    EXPECT_TRUE(s.plays.empty()) << "nothing is even started";
    // Shows that the vehicle did consult the predicate; otherwise the silence could have some
    // other cause.
    EXPECT_GT(asked, 0);

    // Switched on, the engine is heard; switched off again, it falls silent at once.
    on = true;
    // The engine has been running all along, so its sound must come back without a new start.
    s.frames(2);
    EXPECT_FALSE(s.silent());
    on = false;
    s.frames(1);
    EXPECT_TRUE(s.silent());
}

TEST(DrivableVehicleSounds, TurboOnLettingGoAtHighRpmAndCrashOnImpact) {
    SoundScene s;
    // The wall's near face is at z 44.5 and the bus reaches 6 m ahead of its root, so they meet
    // with the root near z 38.5. The check for more than 30 below confirms that the crash came
    // from the wall.
    GameObject* wall = s.object("Wall", nullptr, {0, 2, 45});
    s.box(wall, {20, 4, 1});
    auto played = [&](const std::string& clip) { return std::count(s.plays.begin(), s.plays.end(), clip); };
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    const float highRpm = 0.8f * s.vehicle->vehicleTuning().maxRpm;
    ASSERT_TRUE(s.runUntil(10, [&] { return s.vehicle->rpm() > highRpm; }));
    // Checked before the release, so the single play afterwards belongs to letting go and not to
    // the climb through the gears.
    EXPECT_EQ(played("bus_turbo"), 0);
    s.vehicle->setScriptedInput(0.0f, 0.0f, 0.0f);
    s.frames(3);
    EXPECT_EQ(played("bus_turbo"), 1) << "blow-off when the throttle is let go at high rpm";

    EXPECT_EQ(played("bus_crash"), 0);
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.runUntil(15, [&] { return played("bus_crash") > 0; })) << "hits the wall";
    EXPECT_GT(s.root->transform().position().z, 30.0f);
}

TEST(DrivableVehicleSounds, AKinematicCarCrossingInFrontIsSolidAndSendsNothingFlying) {
    // A traffic car (a kinematic body moved by code) crosses in front of the bus at 9 m/s and stops
    // right in its way.
    SoundScene s;
    GameObject* car = s.object("Car", nullptr, {-40, 0.8f, 25});
    s.box(car, {1.8f, 1.4f, 4.3f});
    car->transform().setEulerAngles({0, 90, 0});
    car->addComponent<Rigidbody>()->setKinematic(true);
    s.vehicle->StartEngine();
    s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    auto played = [&](const std::string& clip) { return std::count(s.plays.begin(), s.plays.end(), clip); };
    float fastest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 12 * 60; ++i) {
        // At 0.15 m per frame the car needs about 267 frames, some 4.4 seconds, for the 40 m, and
        // then stands in the bus's path.
        if (car->transform().position().x < 0.0f) {
            car->transform().translate({0, 0, 9.0f / 60.0f}); // along its own forward, +X
        }
        s.frames(1);
        fastest = std::max(fastest, std::fabs(s.speed()));
        highest = std::max(highest, s.root->transform().position().y);
    }
    EXPECT_GT(played("bus_crash"), 0) << "the bus ran into the car";
    // Turned by 90 degrees, the car is 1.8 m deep along z, so its near face is at 24.1. A bus just
    // touching it has its root at 18.1; the limit of 19.1 leaves 1 m for the impact.
    EXPECT_LT(s.root->transform().position().z, 25.0f - 0.9f - 5.0f) << "the bus went into the car";
    EXPECT_LT(fastest, 60.0f) << "the bus was flung away";
    EXPECT_LT(highest, 1.0f) << "the bus was thrown up";
}

TEST(DrivableVehicle, AKinematicCarDrivingIntoItsSideShovesTheBusButNeverThrowsIt) {
    // A traffic car (kinematic, moved by code) drives into the side of the standing bus at 10 m/s
    // and on a metre into it before it stops: the bus is pushed aside, but it stays on its wheels
    // and is not flung away by the overlap.
    VehicleScene s;
    GameObject* car = s.object("Car", nullptr, {-12, 0.8f, 0});
    s.box(car, {1.8f, 1.4f, 4.3f});
    car->transform().setEulerAngles({0, 90, 0});
    car->addComponent<Rigidbody>()->setKinematic(true);
    car->addComponent<vehicle_test::SteadyPusher>(); // 10 m/s each physics step, like the traffic's movers
    // The upright measure starts at its largest value, 1, and only the worst frame is kept. The
    // limit of 0.8 below is a lean of about 37 degrees.
    float fastest = 0.0f, lowestUp = 1.0f;
    for (int i = 0; i < 6 * 60; ++i) {
        s.frames(1);
        // Uses the length of the body's whole velocity, so being pushed sideways counts too. The
        // limit is 2 m/s above the car's own 10.
        fastest = std::max(fastest, glm::length(s.rb->velocity()));
        lowestUp = std::min(lowestUp, s.root->transform().up().y);
    }
    EXPECT_GT(lowestUp, 0.8f) << "the bus was tipped over";
    EXPECT_LT(fastest, 12.0f) << "the bus was flung away (m/s)";
}

// --- data ----------------------------------------------------------------------------------------

TEST(DrivableVehicleData, TuningComesFromTheFileWithInlineOverrides) {
    // Not settled, so the overrides are in place before any frame has run.
    VehicleScene s(false);
    s.vehicle->tuning = Json{{"massKg", 9000.0}, {"maxSpeedKmh", 50.0}};
    s.seconds(0.2);
    EXPECT_EQ(s.vehicle->vehicleTuning().massKg, 9000.0f);
    EXPECT_EQ(s.vehicle->vehicleTuning().maxSpeedKmh, 50.0f);
    EXPECT_EQ(s.vehicle->vehicleTuning().idleRpm, VehicleTuning{}.idleRpm) << "the rest from the file";
}

TEST(DrivableVehicleData, MissingOrBrokenTuningFallsBackWithAnError) {
    struct Case {
        const char* file;
        Json overrides;
    };
    // One case names a tuning file that does not exist, the other overrides a number with text.
    // Both must end with the default values.
    const Case cases[] = {{"no_such_vehicle", Json()}, {"city_bus", Json{{"massKg", "heavy"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> errors;
        int id = Log::addListener([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
        VehicleScene s(false);
        s.vehicle->tuningFile = c.file;
        s.vehicle->tuning = c.overrides;
        s.vehicle->StartEngine();
        s.vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
        s.seconds(3.0);
        // The listener refers to `errors`, which lives only for this pass of the loop, so it has
        // to be removed before the pass ends.
        Log::removeListener(id);
        // Exactly one error in three seconds of frames: the failure is reported once, not again on
        // each frame.
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(s.vehicle->vehicleTuning().massKg, VehicleTuning{}.massKg);
        EXPECT_GT(s.speed(), 5.0f) << "it still drives on the defaults";
    }
}

TEST(DrivableVehicleData, TestVehicleTemplateDrivesThroughAZone) {
    PhysicsScene s{vehicle_test::registry()};
    GameObject* ground = s.object("Ground", nullptr, {0, -1, 0});
    s.box(ground, {3000, 2, 3000});
    // The trigger covers z 22 to 38. The bus starts at 0 and has to drive into it within the eight
    // seconds below.
    GameObject* zone = s.object("Zone", nullptr, {0, 1.5f, 30});
    s.box(zone, {8, 3, 16}, true);
    auto* log = zone->addComponent<TriggerLog>();

    SceneLoader loader(s.engine);
    LoadError error;
    GameObject* bus =
        loader.instantiate("test_vehicle", {0, 0.2f, 0}, glm::quat(1, 0, 0, 0), nullptr, &error);
    ASSERT_TRUE(bus) << error.text();
    EXPECT_EQ(bus->tag(), "Player");
    std::vector<Collider*> tagged;
    // Looks only at the grandchildren of the root, the level where the tagged parts must sit.
    for (size_t i = 0; i < bus->childCount(); ++i) {
        for (size_t j = 0; j < bus->child(i)->childCount(); ++j) {
            GameObject* o = bus->child(i)->child(j);
            if (Collider* c = o->getComponent<Collider>(); c && o->compareTag("Vehicle")) {
                tagged.push_back(c);
            }
        }
    }
    EXPECT_EQ(tagged.size(), 4u);

    auto* vehicle = bus->getComponent<DrivableVehicle>();
    ASSERT_TRUE(vehicle);
    s.seconds(1.0);
    vehicle->StartEngine();
    vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    s.seconds(8.0);
    EXPECT_EQ(log->count(TriggerPhase::Enter), 5) << "each collider enters once: four parts and the root";
    // Filtering by name separates the root's own collider from the four parts, so the total of 5
    // splits into 1 and 4.
    EXPECT_EQ(log->count(TriggerPhase::Enter, "TestVehicle"), 1);
    int vehicleEnters = 0;
    for (const TriggerLog::Entry& e : log->entries) {
        vehicleEnters += e.phase == TriggerPhase::Enter && e.tag == "Vehicle" ? 1 : 0;
    }
    EXPECT_EQ(vehicleEnters, 4) << "the four parts carry the tag the bus stop counts";
    for (Collider* c : tagged) {
        // Stay events must arrive for each part by itself, not just for the vehicle as a whole.
        EXPECT_GT(log->count(TriggerPhase::Stay, c->gameObject().name()), 0);
    }
}

} // namespace

namespace {

TEST(PhysicsSystemNullWorld, ComponentsWorkWithoutPhysics) {
    QuietConsole quiet;
    // Declared before the engine and so destroyed after it, which keeps the system valid for as
    // long as the engine may use it.
    PhysicsSystem physics; // the null twins
    Engine engine(vehicle_test::registry());
    engine.addSystem(&physics);
    GameObject* bus = engine.createObject("Bus");
    auto* rb = bus->addComponent<Rigidbody>();
    GameObject* part = engine.createObject("Part", engine.createObject("Body", bus));
    auto* c = part->addComponent<BoxCollider>();
    auto* v = bus->addComponent<DrivableVehicle>();
    GameObject* wheel = engine.createObject("Wheel", bus);
    wheel->transform().setLocalPosition({1, 0.5f, 3});
    v->wheelObjects.emplace_back(wheel);
    v->tuningFile.clear();
    v->StartEngine();
    v->setScriptedInput(1, 0, 0);
    for (int i = 0; i < 30; ++i) {
        engine.runFrame(1.0 / 60.0);
    }
    // Bodies and colliders still get ids without a real world, and the collider two levels down is
    // still assigned to the body on the root.
    EXPECT_FALSE(rb->bodyId().isNull());
    EXPECT_EQ(physics.world().colliderBody(c->colliderId()), rb->bodyId());
    EXPECT_TRUE(v->engineRunning());
    EXPECT_EQ(bus->transform().position(), glm::vec3(0.0f)) << "nothing moves";
    // With no simulated wheel poses to follow, the vehicle must leave the wheel objects alone and
    // not move them to some default position.
    EXPECT_EQ(wheel->transform().localPosition(), glm::vec3(1, 0.5f, 3)) << "wheels stay where they were put";
}

} // namespace
