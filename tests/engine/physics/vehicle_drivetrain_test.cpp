/*
 * Tests the vehicle drivetrain as plain calculation: pedals and a road speed go in, and forces,
 * gear, steering angle and events come out. The speed is handed in at each update and does not
 * follow from the forces, so a test can hold the vehicle at a chosen speed while shifts, hold
 * times and steering play out. Many expected values are taken from VehicleTuning itself and so
 * follow its defaults. The last tests cover reading a tuning from JSON and the null simulation,
 * which keeps an engine flag but does not move.
 */
#include "engine/core/log.h"
#include "engine/physics/null_vehicle_sim.h"
#include "engine/physics/vehicle_drivetrain.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace eng;

namespace {

// In seconds, so 100 updates make one second.
constexpr float kSubstep = 0.01f;

VehicleInput pedals(float throttle, float brake = 0.0f, float steer = 0.0f) {
    VehicleInput in;
    in.throttle = throttle;
    in.brake = brake;
    in.steer = steer;
    return in;
}

// Holds the speed constant and returns the output of the last step. Adding 0.5 rounds to the
// nearest step count, so a quotient just below a whole number does not lose a step; 0.5 seconds
// gives 50 updates.
DrivetrainOutput runFor(VehicleDrivetrain& d, float seconds, float speedMps) {
    DrivetrainOutput out;
    for (int i = 0; i < static_cast<int>(seconds / kSubstep + 0.5f); ++i) {
        out = d.update(kSubstep, speedMps);
    }
    return out;
}

} // namespace

TEST(VehicleDrivetrain, TorqueCurveInterpolatesAndPowerCapsIt) {
    VehicleTuning t;
    t.torqueCurve = {{1000, 500}, {2000, 1000}};
    // High enough to stay out of the way: 1000 kW at 3000 rpm would still allow about 3180 Nm.
    t.maxPowerKw = 1000;
    // Below the first point and above the last one the curve keeps its end value. In between it is
    // linear: 1500 rpm lies halfway, which gives 750.
    EXPECT_FLOAT_EQ(VehicleDrivetrain::torqueAt(t, 500), 500);
    EXPECT_FLOAT_EQ(VehicleDrivetrain::torqueAt(t, 1500), 750);
    EXPECT_FLOAT_EQ(VehicleDrivetrain::torqueAt(t, 3000), 1000);
    t.maxPowerKw = 100; // 100 kW at 2000 rpm is ~477 Nm
    // 2000 rpm is about 209.4 rad/s, and 100000 W divided by that is 477.5 Nm, less than the 1000
    // Nm of the curve.
    EXPECT_NEAR(VehicleDrivetrain::torqueAt(t, 2000), 477.5f, 0.5f);
}

TEST(VehicleDrivetrain, ThrottleDrivesOnlyWithTheEngineRunningAndTheBrakeWins) {
    VehicleDrivetrain d{VehicleTuning{}};
    // Full throttle before the engine is started: no force, no gear and no revs may come of it.
    d.setInput(pedals(1));
    DrivetrainOutput out = runFor(d, 1, 0);
    EXPECT_EQ(out.driveForceN, 0.0f);
    EXPECT_EQ(d.gear(), 0);
    EXPECT_EQ(d.engineRpm(), 0.0f);

    d.startEngine();
    out = runFor(d, 0.5f, 0);
    EXPECT_EQ(d.gear(), 1);
    EXPECT_GT(out.driveForceN, 10000.0f);
    EXPECT_GE(d.engineRpm(), VehicleTuning{}.idleRpm);

    // Both pedals are down. The drive force must vanish altogether and not merely be outweighed by
    // the brake.
    d.setInput(pedals(1, 1));
    out = runFor(d, 0.1f, 5);
    EXPECT_EQ(out.driveForceN, 0.0f);
    EXPECT_FLOAT_EQ(out.brakeForceN, VehicleTuning{}.brakeForceN);
    std::vector<VehicleEvent> events;
    // Nothing took the events earlier, so they reach back to the engine start. Checking just the
    // first and the last leaves room for others in between.
    d.takeEvents(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, VehicleEventType::EngineStarted);
    EXPECT_EQ(events.back().type, VehicleEventType::BrakingStarted);
}

TEST(VehicleDrivetrain, ShiftsWithSpeedAndGovernsTheTopSpeed) {
    VehicleTuning t;
    VehicleDrivetrain d{t};
    d.startEngine();
    d.setInput(pedals(1));
    struct Step {
        float kmh;
        int gear;
    };
    // Rising speed shifts up one gear at a time; falling speed shifts back down.
    for (Step s : {Step{5, 1}, Step{30, 2}, Step{50, 3}, Step{75, 4}, Step{40, 3}, Step{10, 1}}) {
        SCOPED_TRACE(s.kmh);
        // Dividing by 3.6 turns km/h into m/s. Three seconds leave time for more than one shift:
        // the last step, from 40 to 10 km/h, goes from gear 3 down to gear 1.
        runFor(d, 3, s.kmh / 3.6f);
        EXPECT_EQ(d.gear(), s.gear);
    }
    EXPECT_GT(runFor(d, 3, 70 / 3.6f).driveForceN, 0.0f);
    // At the top speed full throttle gives exactly zero, while 70 km/h still pulls.
    EXPECT_EQ(runFor(d, 3, t.maxSpeedKmh / 3.6f).driveForceN, 0.0f);
}

TEST(VehicleDrivetrain, ReverseNeedsAStopAndABrakePressedAtTheStandstill) {
    VehicleTuning t;
    VehicleDrivetrain d{t};
    d.startEngine();
    d.setInput(pedals(0, 1));
    runFor(d, 1, 5); // braking while rolling: stays forward
    EXPECT_GE(d.gear(), 0);
    // Four times the hold time is not enough, because this press began while the vehicle was still
    // rolling.
    runFor(d, t.reverseHoldSeconds * 4, 0);
    EXPECT_GE(d.gear(), 0) << "braking to a stop and holding the pedal keeps standing";
    d.setInput(pedals(0, 0));
    // Letting go of the pedal at rest makes the next press count as a new one.
    runFor(d, 0.1f, 0);
    d.setInput(pedals(0, 1));
    runFor(d, t.reverseHoldSeconds * 0.5f, 0);
    EXPECT_GE(d.gear(), 0) << "a short press at the standstill does not reverse";
    // The pedal is still down from the half period above, so the press now lasts 1.5 times the
    // hold time and reverse engages.
    DrivetrainOutput out = runFor(d, t.reverseHoldSeconds, 0);
    EXPECT_EQ(d.gear(), -1);
    EXPECT_TRUE(d.reversing());
    out = runFor(d, 0.1f, 0);
    EXPECT_LT(out.driveForceN, 0.0f) << "the brake pedal drives backwards";
    // Negative speed means rolling backwards. At the reverse limit the drive force ends.
    EXPECT_EQ(runFor(d, 0.1f, -t.maxReverseSpeedKmh / 3.6f).driveForceN, 0.0f);

    d.setInput(pedals(1));
    out = runFor(d, 0.1f, -2);
    EXPECT_EQ(d.gear(), -1) << "still rolling back: throttle brakes";
    EXPECT_GT(out.brakeForceN, 0.0f);
    // Once the vehicle stands, the throttle that is still held takes it straight to first gear.
    runFor(d, 0.1f, 0);
    EXPECT_EQ(d.gear(), 1);
    std::vector<VehicleEvent> events;
    // The events are taken once, at the end, so the counts cover the whole test: the short press
    // must not report a start, and further steps in reverse must not repeat it.
    d.takeEvents(events);
    int started = 0;
    int stopped = 0;
    for (const auto& e : events) {
        started += e.type == VehicleEventType::ReversingStarted;
        stopped += e.type == VehicleEventType::ReversingStopped;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 1);
}

TEST(VehicleDrivetrain, OffTheThrottleInAGearTheRetarderBrakes) {
    VehicleTuning t;
    struct Case {
        const char* name;
        bool engine;
        float throttle;
        float brake;
        float speedMps;
        float expectedBrakeN;
    };
    const Case cases[] = {
        {"engine off rolls freely", false, 0, 0, 8, 0},
        {"throttle drives, no retarder", true, 1, 0, 8, 0},
        {"coasting in gear", true, 0, 0, 8, t.coastBrakeForceN},
        {"the pedal adds to it", true, 0, 0.5f, 8, t.coastBrakeForceN + 0.5f * t.brakeForceN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleDrivetrain d{t};
        // A new drivetrain is in no gear, and the retarder works in a gear. A short pull on the
        // throttle engages first before the pedals of the case are applied.
        if (c.engine) {
            d.startEngine();
            d.setInput(pedals(1));
            runFor(d, 0.1f, c.speedMps); // into first gear
        }
        d.setInput(pedals(c.throttle, c.brake));
        DrivetrainOutput out = runFor(d, 0.1f, c.speedMps);
        // With half the pedal the two forces add up: the full coasting force plus half of
        // brakeForceN.
        EXPECT_FLOAT_EQ(out.brakeForceN, c.expectedBrakeN);
        EXPECT_FALSE(out.holdStill) << "not while rolling";
    }
    VehicleDrivetrain d{t};
    d.startEngine();
    d.setInput(pedals(1));
    runFor(d, 0.1f, 1);
    d.setInput(pedals(0));
    // The opposite of the rolling cases: in gear with no pedal, but at speed 0.
    EXPECT_TRUE(runFor(d, 0.1f, 0).holdStill) << "at rest in gear with no pedal it stays put";
}

TEST(VehicleDrivetrain, SteeringIsRateLimitedAndNarrowsWithSpeed) {
    VehicleTuning t;
    struct Case {
        float kmh;
        float maxDegrees;
    };
    // The limit falls linearly from its low-speed value at 0 km/h to its high-speed value at
    // highSpeedSteerKmh, so half that speed gives the mean of the two. Beyond it the limit stays
    // put, which the case at twice the speed checks.
    const float mid = 0.5f * (t.maxSteerLowSpeedDegrees + t.maxSteerHighSpeedDegrees);
    for (Case c : {Case{0, t.maxSteerLowSpeedDegrees}, Case{t.highSpeedSteerKmh * 0.5f, mid},
                   Case{t.highSpeedSteerKmh * 2, t.maxSteerHighSpeedDegrees}}) {
        SCOPED_TRACE(c.kmh);
        VehicleDrivetrain d{t};
        d.setInput(pedals(0, 0, 1));
        // A single step of 0.1 s from the centre. The angle is the steering rate times 0.1, or the
        // limit of this speed if that is smaller.
        DrivetrainOutput out = d.update(0.1f, c.kmh / 3.6f);
        EXPECT_NEAR(glm::degrees(out.steerAngleRadians),
                    std::min(c.maxDegrees, t.steeringSpeedDegreesPerSecond * 0.1f), 0.01f);
        // Two more seconds let the wheels arrive at the limit.
        out = runFor(d, 2, c.kmh / 3.6f);
        EXPECT_NEAR(glm::degrees(out.steerAngleRadians), c.maxDegrees, 0.01f);
    }
}

TEST(VehicleDrivetrain, BadInputIsClampedAndHeldBrakesAskToHoldStill) {
    VehicleDrivetrain d{VehicleTuning{}};
    VehicleInput in;
    // Not a number compares false with everything, so std::clamp would hand it through. It has to
    // end up as no throttle.
    in.throttle = std::nanf("");
    in.brake = 7;
    in.steer = -3;
    d.setInput(in);
    EXPECT_EQ(d.input().throttle, 0.0f);
    EXPECT_EQ(d.input().brake, 1.0f);
    EXPECT_EQ(d.input().steer, -1.0f);
    // The clamped brake is fully down at speed 0, so the drivetrain asks to hold still.
    EXPECT_TRUE(d.update(0.01f, 0).holdStill);
    in = {};
    in.handBrake = true;
    d.setInput(in);
    // 0.1 m/s still counts as standing, while 3 m/s below does not.
    DrivetrainOutput out = d.update(0.01f, 0.1f);
    EXPECT_TRUE(out.holdStill);
    EXPECT_FLOAT_EQ(out.handBrakeForceN, VehicleTuning{}.handBrakeForceN);
    EXPECT_FALSE(d.update(0.01f, 3).holdStill) << "only when standing";
}

TEST(VehicleTuning, ReadsPresentFieldsAndRejectsBadOnesWhole) {
    QuietConsole quiet;
    VehicleTuning t;
    auto json = nlohmann::json::parse(R"({
        "massKg": 9000, "centerOfMassForward": -0.5, "gearRatios": [3.5, 2.0, 1.0],
        "torqueCurve": [[800, 700], [1500, 1100]], "chassisHalfExtents": [1.2, 1.4, 5.5],
        "wheels": [{"position": [1, 0.7, 3], "steered": true}, {"position": [1, 0.7, -3], "driven": true}]
    })");
    ASSERT_TRUE(readVehicleTuning(json, t, "bus.json"));
    EXPECT_EQ(t.massKg, 9000);
    EXPECT_EQ(t.centerOfMassForward, -0.5f);
    EXPECT_EQ(t.gearRatios.size(), 3u);
    EXPECT_EQ(t.torqueCurve[1].torqueNm, 1100);
    EXPECT_EQ(t.chassisHalfExtents, glm::vec3(1.2f, 1.4f, 5.5f));
    ASSERT_EQ(t.wheels.size(), 2u);
    EXPECT_TRUE(t.wheels[0].steered);
    EXPECT_TRUE(t.wheels[1].driven);
    EXPECT_EQ(t.brakeForceN, VehicleTuning{}.brakeForceN) << "absent fields keep their values";

    std::vector<std::string> errors;
    // Collects lines of every level, so the count of one below means that a bad file logs a single
    // line and nothing besides.
    int listener = Log::addListener([&](LogLevel, std::string_view text) { errors.emplace_back(text); });
    // The rows cover values out of range, wrong types, an empty list, rpm points in falling order,
    // a position with two numbers and a document that is not an object.
    const char* bad[] = {
        R"({"massKg": 0})",
        R"({"massKg": "heavy"})",
        R"({"brakeForceN": -1})",
        R"({"gearRatios": []})",
        R"({"torqueCurve": [[1500, 700], [800, 1100]]})",
        R"({"wheels": [{"position": [1, 2]}]})",
        R"({"wheels": [{"position": [1, 2, 3], "driven": 1}]})",
        R"({"idleRpm": 3000})",
        R"([1, 2])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // At this point t holds the values of the good file, such as 9000 kg, so falling back to
        // the defaults would be noticed as well.
        VehicleTuning before = t;
        errors.clear();
        EXPECT_FALSE(readVehicleTuning(nlohmann::json::parse(text), t, "bus.json"));
        EXPECT_EQ(t.massKg, before.massKg) << "nothing is taken from a bad file";
        EXPECT_EQ(t.gearRatios, before.gearRatios);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("bus.json"), std::string::npos);
    }
    Log::removeListener(listener);
}

TEST(NullVehicleSim, KeepsTheEngineFlagAndStandsStill) {
    NullVehicleSim sim;
    // Without a body there is no vehicle, and the returned id is null.
    EXPECT_TRUE(sim.createVehicle({}, VehicleTuning{}).isNull());
    VehicleId id = sim.createVehicle(BodyId{1}, VehicleTuning{});
    sim.setInput(id, pedals(1));
    // Throttle alone must not start the engine.
    EXPECT_FALSE(sim.state(id).engineRunning);
    sim.startEngine(id);
    VehicleState s = sim.state(id);
    EXPECT_TRUE(s.engineRunning);
    EXPECT_EQ(s.speedKmh, 0.0f);
    EXPECT_EQ(s.wheels.size(), 4u);
    sim.destroyVehicle(id);
    EXPECT_FALSE(sim.hasVehicle(id));
    // Asking for a destroyed vehicle is allowed and gives a state with the engine off.
    EXPECT_FALSE(sim.state(id).engineRunning);
}
