// What the autopilot reads of the traffic: which of it stands and which moves, on a tiny scene
// built in the test (a vehicle pool with a car and a pedestrian, a vehicle outside the pools).
#include "app/autopilot_roads.h"
#include "app/autopilot_traffic.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "game/support/game_fixture.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/traffic_tags.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

glm::vec2 ground(const glm::vec3& v) {
    return {v.x, v.z};
}

class AutopilotTraffic : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        engine = std::make_unique<eng::Engine>(game_test::gameRegistry(), 7);
        pool = engine->createObject("VehicleTraffic");
        pool->addComponent<game::MyVehicleTrafficController>();
    }
    void TearDown() override {
        engine->unloadSceneObjects();
        engine.reset();
        eng::Log::setConsoleEnabled(true);
    }

    /// A car whose solid hull (tagged "VehicleTraffic") is a child of its root, standing at (x, z)
    /// facing +Z; a member of the pool unless `parent` says otherwise.
    eng::GameObject* makeCar(const char* name, float x, float z, eng::GameObject* parent) {
        eng::GameObject* root = engine->createObject(name, parent);
        root->transform().setPosition({x, 0.0f, z});
        eng::GameObject* hull = engine->createObject("Hull", root);
        hull->setTag(game::TrafficTags::kVehicleTraffic);
        hull->addComponent<eng::BoxCollider>()->size = {1.8f, 1.5f, 4.4f};
        return root;
    }
    eng::GameObject* makePedestrian(float x, float z) {
        eng::GameObject* p = engine->createObject("Pedestrian", pool);
        p->setTag(game::TrafficTags::kPedestrian);
        p->transform().setPosition({x, 0.0f, z});
        p->addComponent<eng::CapsuleCollider>()->radius = 0.3f;
        return p;
    }
    /// Runs a frame and looks at the traffic as the autopilot does before every frame.
    void frameAndLook(app::TrafficView& view) {
        engine->runFrame(kFrame);
        view.survey(*engine, engine->time().unscaledTime(), 0.0f);
    }
    const app::TrafficView::Obstacle* seen(const app::TrafficView& view, const eng::GameObject& o) {
        for (const app::TrafficView::Obstacle& ob : view.obstacles()) {
            const eng::GameObject* at = ob.object.get();
            if (at == &o || (at && at->parent() == &o)) {
                return &ob;
            }
        }
        return nullptr;
    }

    std::unique_ptr<eng::Engine> engine;
    eng::GameObject* pool = nullptr;
};

TEST_F(AutopilotTraffic, PoolMembersThatOnlyDriftStandAndAVehicleMovedAtPhysicsStepsMovesAtItsSpeed) {
    eng::GameObject* car = makeCar("Car", 0.0f, 20.0f, pool);
    eng::GameObject* pedestrian = makePedestrian(3.0f, 12.0f);
    // Outside the pools, moved by 2 m/s in steps of 0.02 s, as a path mover moves at physics steps:
    // some frames see no step and some two.
    eng::GameObject* mover = makeCar("PathCar", -6.0f, 0.0f, nullptr);
    const glm::vec3 carStart = car->transform().position();
    app::TrafficView view;
    double moved = 0.0;
    for (int i = 0; i < 120; ++i) {
        frameAndLook(view);
        const double due = engine->time().time() * 2.0;
        while (moved + 0.04 <= due + 1e-9) {
            moved += 0.04;
            mover->transform().setPosition({-6.0f, 0.0f, static_cast<float>(moved)});
        }
        if (i < 20) {
            continue; // the first looks have nothing to measure against
        }
        const auto* carSeen = seen(view, *car);
        const auto* pedestrianSeen = seen(view, *pedestrian);
        const auto* moverSeen = seen(view, *mover);
        ASSERT_TRUE(carSeen && pedestrianSeen && moverSeen) << "frame " << i;
        EXPECT_LT(glm::length(carSeen->velocity), 0.05f) << "frame " << i;
        EXPECT_LT(glm::length(pedestrianSeen->velocity), 0.05f) << "frame " << i;
        EXPECT_NEAR(moverSeen->velocity.y, 2.0f, 0.35f) << "frame " << i;
        EXPECT_NEAR(moverSeen->velocity.x, 0.0f, 0.05f) << "frame " << i;
    }
    // The pool's drift did move the car: about 0.7 m/s on the ground for two seconds.
    EXPECT_GT(glm::distance(ground(car->transform().position()), ground(carStart)), 1.0f);
}

TEST_F(AutopilotTraffic, AVehicleOnAPathMovesAsItsMoverWalksItAndStandsWhileItIsPaused) {
    // A path along +X; the mover walks the car at 15 m/s in physics steps, facing the way it goes.
    eng::GameObject* path = engine->createObject("Path");
    path->addComponent<eng::WaypointPath>();
    for (int i = 0; i < 3; ++i) {
        engine->createObject("W", path)->transform().setPosition(
            {100.0f * static_cast<float>(i), 0.0f, 0.0f});
    }
    eng::GameObject* car = makeCar("PathCar", 0.0f, 0.0f, nullptr);
    auto* mover = car->addComponent<eng::SplineMover>();
    mover->path = path;
    mover->speed = 15.0f;
    mover->fixedStep = true;
    mover->playOnStart = true;
    app::TrafficView view;
    for (int i = 0; i < 30; ++i) {
        frameAndLook(view);
    }
    ASSERT_GT(car->transform().position().x, 1.0f) << "the mover walks the car";
    const auto* moving = seen(view, *car);
    ASSERT_TRUE(moving);
    EXPECT_NEAR(moving->velocity.x, 15.0f, 0.5f);
    EXPECT_NEAR(moving->velocity.y, 0.0f, 0.5f);
    mover->pause();
    frameAndLook(view);
    const auto* paused = seen(view, *car);
    ASSERT_TRUE(paused);
    EXPECT_LT(glm::length(paused->velocity), 1e-3f) << "standing the moment its mover pauses";
}

TEST_F(AutopilotTraffic, TheBusSteersRoundADriftingCarThatStandsInItsLane) {
    // A straight road 20 m wide; the bus at the origin heading +Z, a pool car standing in its way.
    const std::vector<app::route::RoadMap::Triangle> road{
        {glm::vec2(-10, -40), glm::vec2(10, -40), glm::vec2(10, 160)},
        {glm::vec2(-10, -40), glm::vec2(10, 160), glm::vec2(-10, 160)}};
    const app::route::RoadMap roads(road);
    makeCar("Car", 0.0f, 25.0f, pool);
    app::TrafficCaution caution;
    caution.setBusSize(1.3f, 6.0f);
    caution.setRoads(&roads);
    const std::vector<glm::vec2> lane{{0.0f, 0.0f}, {0.0f, 150.0f}};
    bool swerved = false;
    float slowest = 1e9f;
    for (int i = 0; i < 60 * 8 && !swerved; ++i) {
        engine->runFrame(kFrame);
        const double now = engine->time().unscaledTime();
        caution.look(*engine, now, {0.0f, 0.0f}, {0.0f, 1.0f}, 0.0f);
        const app::TrafficCaution::Advice advice = caution.advise(lane, 0.0f, now);
        slowest = std::min(slowest, advice.speedLimitKmh);
        for (const glm::vec2& p : advice.path) {
            swerved = swerved || std::fabs(p.x) > 1.0f;
        }
    }
    EXPECT_TRUE(swerved) << "the bus waited behind the standing car instead of going round it";
    EXPECT_LT(slowest, 30.0f) << "it slowed for the car first";
}

} // namespace
