// The recycled vehicles' driving: lanes read from road surfaces, keeping to the right-hand lane,
// going on at junctions, braking for what is in the zone; and pedestrians keeping out of the way.
#include "game/traffic/pedestrian_walker.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_car_driver.h"
#include "game/traffic/traffic_lanes.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

/// A plus-shaped crossroads: a 12 m junction at the origin with four 68 m road arms.
class Crossroads : public TrafficFixture {
protected:
    void SetUp() override {
        TrafficFixture::SetUp();
        lanesObject = engine->createObject("Vehicles");
        lanes = lanesObject->addComponent<game::TrafficLanes>();
        road("Junction", {0, 0, 0}, 0, {12, 12});
        road("North", {0, 0, 40}, 0, {12, 68});
        road("South", {0, 0, -40}, 0, {12, 68});
        road("East", {40, 0, 0}, 90, {12, 68});
        road("West", {-40, 0, 0}, 90, {12, 68});
        navigation->bake(*engine);
    }
    void road(const std::string& name, glm::vec3 at, float yaw, glm::vec2 size) {
        eng::GameObject* o = engine->createObject(name);
        o->transform().setPosition(at);
        o->transform().setEulerAngles({0, yaw, 0});
        auto* s = o->addComponent<eng::NavSurface>();
        s->area = eng::NavArea::Road;
        s->size = size;
    }
    /// A car of the pool (no pool component: it is put where it stands) with its driver and a zone.
    eng::GameObject* makeCar(glm::vec3 at, float yaw) {
        eng::GameObject* car = engine->createObject("Car", lanesObject);
        car->transform().setPosition(at);
        car->transform().setEulerAngles({0, yaw, 0});
        car->addComponent<eng::Rigidbody>()->setKinematic(true);
        auto* agent = car->addComponent<eng::NavAgent>();
        agent->setEnabled(false); // placed on the road navmesh once its fields are set
        agent->area = eng::NavArea::Road;
        agent->radius = 1.0f;
        agent->speed = 8.0f;
        agent->acceleration = 5.0f;
        agent->setEnabled(true);
        auto* driver = car->addComponent<game::TrafficCarDriver>();
        eng::GameObject* wheel = engine->createObject("Wheel", car);
        wheel->transform().setLocalPosition({0.8f, 0.33f, 1.3f});
        driver->wheels.emplace_back(wheel);
        engine->createObject("Ahead", car)->transform().setLocalPosition({0, 0, 18});
        eng::GameObject* zone = engine->createObject("Zone", car);
        auto* trigger = zone->addComponent<eng::BoxCollider>();
        trigger->size = {2.0f, 1.4f, 6.0f};
        trigger->center = {0, 1.05f, 5.4f};
        trigger->setTrigger(true);
        eng::GameObject* hull = engine->createObject("Hull", car);
        hull->setTag("VehicleTraffic");
        auto* box = hull->addComponent<eng::BoxCollider>();
        box->size = {1.8f, 1.3f, 4.3f};
        box->center = {0, 0.9f, 0};
        return car;
    }
    static glm::quat wheelTurn(eng::GameObject* car) {
        return car->findChild("Wheel")->transform().localRotation();
    }
    eng::GameObject* lanesObject = nullptr;
    game::TrafficLanes* lanes = nullptr;
};

TEST_F(Crossroads, LanesComeFromTheRoadSurfacesWithExitsAtTheJunction) {
    EXPECT_EQ(lanes->segmentCount(), 4u);
    // Northbound on the south arm: the lane runs 3 m right (-X) of the centre line.
    const game::LaneRef north = lanes->laneAt({-3, 0, -40}, {0, 0, 1});
    ASSERT_TRUE(north.valid());
    EXPECT_GT(lanes->direction(north).z, 0.99f);
    EXPECT_NEAR(lanes->point(north, 10).x, -3.0f, 1e-4f);
    EXPECT_NEAR(lanes->length(north), 68.0f, 1e-3f);
    // Its half of the road decides, not the heading: facing south in the northbound half.
    EXPECT_EQ(lanes->laneAt({-3, 0, -40}, {0, 0, -1}), north);
    // Straight on, left and right; no U-turn.
    EXPECT_EQ(lanes->exits(north).size(), 3u);
    for (const game::LaneRef& exit : lanes->exits(north)) {
        EXPECT_NE(exit.segment, north.segment);
        EXPECT_LT(lanes->along(exit, {0, 0, 0}), 0.0f) << "every exit starts beyond the junction";
    }
    // In the junction there is no segment, but a nearest lane that goes the same way.
    EXPECT_FALSE(lanes->laneAt({-2, 0, 2}, {0, 0, 1}).valid());
    const game::LaneRef near = lanes->nearestLane({-2, 0, 2}, {0, 0, 1});
    ASSERT_TRUE(near.valid());
    EXPECT_GT(lanes->direction(near).z, 0.99f);
}

TEST_F(Crossroads, ACarKeepsToItsLaneAndGoesOnAcrossTheJunction) {
    eng::GameObject* car = makeCar({-2.5f, 0, -50}, 180); // in the northbound half, facing south
    auto* driver = car->getComponent<game::TrafficCarDriver>();
    frames(2);
    ASSERT_TRUE(driver->onLane());
    EXPECT_GT(car->transform().forward().z, 0.99f) << "faces its lane at once";
    float worstOffset = 0.0f;
    for (int i = 0; i < 60 * 4; ++i) {
        frames(1);
        const glm::vec3 p = car->transform().position();
        if (p.z < -10.0f) {
            worstOffset = std::max(worstOffset, std::fabs(p.x + 3.0f));
        }
    }
    EXPECT_LT(worstOffset, 0.8f);
    // The wheel rolls forwards about its axle by the distance driven over its radius.
    const glm::quat before = wheelTurn(car);
    const float z0 = car->transform().position().z;
    seconds(0.1);
    const float rolled = car->transform().position().z - z0;
    ASSERT_GT(rolled, 0.3f);
    const glm::vec3 spoke = glm::inverse(before) * wheelTurn(car) * glm::vec3(0, 0, 1);
    const float turned = std::atan2(-spoke.y, spoke.z);
    EXPECT_NEAR(std::remainder(turned - rolled / driver->wheelRadius, glm::two_pi<float>()), 0.0f, 0.1f);
    seconds(6.0);
    const glm::vec3 p = car->transform().position();
    EXPECT_GT(glm::length(glm::vec2(p.x, p.z)), 12.0f) << "through the junction and out the other side";
    // On a lane of one of the other arms, in its right-hand half.
    const game::LaneRef lane = lanes->laneAt(p, car->transform().forward());
    ASSERT_TRUE(lane.valid());
    EXPECT_LT(glm::distance(lanes->point(lane, lanes->along(lane, p)), p), 1.2f);
}

TEST_F(Crossroads, ACarBrakesForTheBusInItsZoneAndWaitsForItButNotForEverForOthers) {
    eng::GameObject* car = makeCar({-3, 0, -60}, 0);
    auto* driver = car->getComponent<game::TrafficCarDriver>();
    driver->patienceSeconds = 3.0f;
    eng::GameObject* bus = makeBus({-3, 0, -35});
    runUntil([&] { return driver->blocked(); }, 8.0);
    ASSERT_TRUE(driver->blocked());
    seconds(8.0);
    const float stoodAt = car->transform().position().z;
    const glm::quat standing = wheelTurn(car);
    seconds(2.0);
    EXPECT_NEAR(car->transform().position().z, stoodAt, 0.05f) << "waits behind the bus";
    EXPECT_LT(glm::angle(glm::inverse(standing) * wheelTurn(car)), 0.05f) << "its wheels stand still";
    EXPECT_LT(stoodAt, -35.0f - 6.0f) << "without running into it";
    // Another traffic vehicle instead of the bus: after its patience it drives on.
    bus->transform().setPosition({200, 0, 200});
    makeBlocker("VehicleTraffic", {-3, 0, stoodAt + 6});
    seconds(1.0);
    EXPECT_TRUE(driver->blocked());
    const float waitedAt = car->transform().position().z;
    seconds(4.0);
    EXPECT_GT(car->transform().position().z, waitedAt + 3.0f);
}

TEST_F(Crossroads, NoseToNoseWithTheBusACarTurnsRoundAndNeverDrivesIntoIt) {
    lanesObject->addComponent<game::RoadHazards>();
    eng::GameObject* car = makeCar({-3, 0, -60}, 0);
    eng::GameObject* bus = makeBus({-3, 0, -38}, 180); // facing the car in its lane
    float closest = 1e9f;
    auto watch = [&](double s) {
        for (int i = 0; i < static_cast<int>(s * 60); ++i) {
            frames(1);
            closest =
                std::min(closest, std::fabs(bus->transform().position().z - car->transform().position().z));
        }
    };
    watch(8.0);
    EXPECT_LT(car->transform().forward().z, -0.9f) << "kept waiting by the bus nose to nose, it turns round";
    // The bus comes up nose to nose again before the car may turn round once more: it stands.
    const float at = car->transform().position().z;
    bus->transform().setPosition({-3, 0, at - 28.0f});
    bus->transform().setEulerAngles({0, 0, 0});
    watch(12.0);
    EXPECT_GT(closest, 6.0f + 2.2f - 0.3f) << "its front went into the bus";
    EXPECT_GT(std::fabs(bus->transform().position().z - car->transform().position().z), 6.0f + 2.2f);
}

} // namespace
} // namespace traffic_test
