// What the road hazards make of the traffic from one step to the next: speeds measured per vehicle
// whatever the order the vehicles come in, footprints that change size, a moving hazard's path
// under a look-ahead that changes within a step, and the bus's sweep out to the end of its arc.
#include "game/traffic/road_hazards.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

class RoadHazardsAcrossSteps : public TrafficFixture {
protected:
    void SetUp() override {
        TrafficFixture::SetUp();
        hazards = engine->createObject("Hazards")->addComponent<game::RoadHazards>();
    }

    /// A traffic vehicle's hull: a 2 m by 4 m box tagged "VehicleTraffic" at (x, 0, z), facing +Z.
    eng::GameObject* hull(const std::string& name, float x, float z) {
        eng::GameObject* o = engine->createObject(name);
        o->setTag("VehicleTraffic");
        o->transform().setPosition({x, 0, z});
        o->addComponent<eng::BoxCollider>()->size = {2.0f, 1.5f, 4.0f};
        return o;
    }
    /// Runs frames until the next physics step has been taken (not every frame takes one).
    void nextStep() {
        const int64_t before = engine->time().physicsTicks();
        while (engine->time().physicsTicks() == before) {
            frames(1);
        }
    }
    /// Moves each hull along +Z at its speed, frame by frame, up to the next physics step, and looks
    /// at the traffic there.
    void driveStep(const std::vector<std::pair<eng::GameObject*, float>>& hulls) {
        const int64_t before = engine->time().physicsTicks();
        while (engine->time().physicsTicks() == before) {
            for (const auto& [o, mps] : hulls) {
                o->transform().setPosition(o->transform().position() + glm::vec3(0, 0, mps * kFrame));
            }
            frames(1);
        }
        hazards->hazards();
    }
    float speedOf(const eng::GameObject* o) {
        for (const auto& h : hazards->hazards()) {
            if (h.object == o->handle()) {
                return h.speed;
            }
        }
        ADD_FAILURE() << o->name() << " is not among the hazards";
        return -1.0f;
    }

    game::RoadHazards* hazards = nullptr;
};

TEST_F(RoadHazardsAcrossSteps, EachVehiclesSpeedIsItsOwnWhenVehiclesLeaveAndComeBack) {
    eng::GameObject* slow = hull("Slow", 0, 0);
    eng::GameObject* mid = hull("Mid", 10, 0);
    eng::GameObject* fast = hull("Fast", 20, 0);
    nextStep();
    hazards->hazards();
    for (int i = 0; i < 3; ++i) {
        driveStep({{slow, 2.0f}, {mid, 5.0f}, {fast, 8.0f}});
    }
    EXPECT_NEAR(speedOf(slow), 2.0f, 0.05f);
    EXPECT_NEAR(speedOf(mid), 5.0f, 0.05f);
    EXPECT_NEAR(speedOf(fast), 8.0f, 0.05f);
    // The first one leaves: the others come a place earlier in the pass and keep their own speeds.
    slow->setActive(false);
    driveStep({{mid, 5.0f}, {fast, 8.0f}});
    EXPECT_EQ(hazards->hazards().size(), 2u);
    EXPECT_NEAR(speedOf(mid), 5.0f, 0.05f);
    EXPECT_NEAR(speedOf(fast), 8.0f, 0.05f);
    // Back after a step away, it has no speed yet (it was not seen last time), then its own again.
    slow->setActive(true);
    driveStep({{slow, 2.0f}, {mid, 5.0f}, {fast, 8.0f}});
    EXPECT_EQ(speedOf(slow), 0.0f);
    EXPECT_NEAR(speedOf(fast), 8.0f, 0.05f);
    driveStep({{slow, 2.0f}, {mid, 5.0f}, {fast, 8.0f}});
    EXPECT_NEAR(speedOf(slow), 2.0f, 0.05f);
    EXPECT_NEAR(speedOf(mid), 5.0f, 0.05f);
}

TEST_F(RoadHazardsAcrossSteps, AFootprintThatGrowsIsMetAtItsNewSize) {
    eng::GameObject* car = hull("Car", 0, 0);
    nextStep();
    // A probe 4 m beside the car's middle: clear of a 2 m wide car, touching an 8 m wide one.
    game::RoadHazards::Hazard probe;
    probe.position = {4.0f, 0, 0};
    probe.halfWidth = probe.halfLength = 0.3f;
    EXPECT_EQ(hazards->overlapping(probe, 0.0f, eng::Handle{}), nullptr);
    nextStep();
    EXPECT_EQ(hazards->overlapping(probe, 0.0f, eng::Handle{}), nullptr);
    car->getComponent<eng::BoxCollider>()->size = {8.0f, 1.5f, 4.0f};
    nextStep();
    const auto* hit = hazards->overlapping(probe, 0.0f, eng::Handle{});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, car->handle());
}

TEST_F(RoadHazardsAcrossSteps, AMovingVehiclesPathFollowsTheLookAheadOfTheMoment) {
    eng::GameObject* car = hull("Car", 0, 0);
    nextStep();
    hazards->hazards();
    for (int i = 0; i < 3; ++i) {
        driveStep({{car, 10.0f}});
    }
    const glm::vec3 at = car->transform().position();
    ASSERT_NEAR(speedOf(car), 10.0f, 0.05f);
    // 20 m ahead: within 2.5 s of its path (25 m), beyond 1 s of it (the 14 m it is always watched).
    const glm::vec3 ahead = at + glm::vec3(0.5f, 0, 20), beside = at + glm::vec3(8, 0, 5);
    EXPECT_TRUE(hazards->escapeFor(ahead).has_value());
    EXPECT_FALSE(hazards->escapeFor(beside).has_value());
    hazards->lookAheadSeconds = 1.0f;
    EXPECT_FALSE(hazards->escapeFor(ahead).has_value()) << "asked again within the same step";
    hazards->lookAheadSeconds = 2.5f;
    const auto escape = hazards->escapeFor(ahead);
    ASSERT_TRUE(escape.has_value());
    EXPECT_NEAR(escape->direction.x, 1.0f, 1e-4f) << "out to the side of the path it stands on";
    // A step on the car has come nearer; the same point is still in its path, now sooner.
    driveStep({{car, 10.0f}});
    EXPECT_TRUE(hazards->escapeFor(ahead).has_value());
}

TEST_F(RoadHazardsAcrossSteps, TheBusSweepsOverWhatIsJustWithinTheEndOfItsArc) {
    eng::GameObject* bus = makeBus({0, 0, 0});
    auto* body = bus->getComponent<eng::Rigidbody>();
    body->setKinematic(false);
    body->setVelocity({0, 0, 10});
    frames(2);
    const float z = bus->transform().position().z;
    // In 2.5 s at 10 m/s its middle goes 25 m on; its nose is 6.1 m ahead of that.
    auto probeAt = [&](float ahead) {
        game::RoadHazards::Hazard probe;
        probe.position = {0, 0, z + ahead};
        probe.halfWidth = probe.halfLength = 0.5f;
        return probe;
    };
    const float lastNose = 25.0f * body->velocity().z / 10.0f + 6.1f;
    EXPECT_TRUE(hazards->busSweepsOver(probeAt(lastNose + 0.5f - 0.05f), 0.0f));
    EXPECT_FALSE(hazards->busSweepsOver(probeAt(lastNose + 0.5f + 0.3f), 0.0f));
    EXPECT_FALSE(hazards->busSweepsOver(probeAt(200.0f), 0.0f));
    EXPECT_TRUE(hazards->busSweepsOver(probeAt(lastNose + 0.3f), 0.4f)) << "the margin reaches it";
}

} // namespace
} // namespace traffic_test
