#pragma once
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mini_map_marker.h"
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/vehicle_controller.h"
#include "game/support/game_fixture.h"

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace bus_test {

/// Stands in for the level's HUD: records what the stop asks of it and, like the real one, freezes
/// the bus and works its doors.
class StandInHud : public eng::Component {
public:
    std::vector<std::pair<float, float>> fills;
    int doorOpens = 0;
    int doorCloses = 0;
    std::vector<float> completeDelays;
    eng::ObjectRef bus;

    void FilledParkingSprite(float val, float maxVal) { fills.emplace_back(val, maxVal); }
    void showDoorOpenBTN() {
        ++doorOpens;
        if (auto* vc = busController()) {
            vc->gameObject().getComponent<eng::Rigidbody>()->setKinematic(true);
            vc->OpenDoors();
        }
    }
    void showDoorCloseBTN() {
        ++doorCloses;
        if (auto* vc = busController()) {
            vc->CloseDoors();
            vc->gameObject().getComponent<eng::Rigidbody>()->setKinematic(false);
        }
    }
    void showLevelCompleteDialogWithDelay(float delay) { completeDelays.push_back(delay); }

    static void describe(eng::TypeBuilder<StandInHud>& t) {
        t.name("StandInHud");
        t.op("FilledParkingSprite", &StandInHud::FilledParkingSprite);
        t.op("showDoorOpenBTN", &StandInHud::showDoorOpenBTN);
        t.op("showDoorCloseBTN", &StandInHud::showDoorCloseBTN);
        t.op("showLevelCompleteDialogWithDelay", &StandInHud::showLevelCompleteDialogWithDelay);
    }

private:
    game::VehicleController* busController() const {
        return bus ? bus->getComponent<game::VehicleController>() : nullptr;
    }
};

inline eng::Registry& busRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<StandInHud>();
        return reg;
    }();
    return r;
}

/// An engine with Bullet physics and the game's assets, for tiny scenes built in code: a bus with a
/// row of "Vehicle" colliders 2 m apart, a stop whose zone holds four of them, and a stand-in HUD.
class BusFixture : public ::testing::Test {
protected:
    eng::QuietConsole quietConsole;
    static constexpr double kFrame = game_test::kFixedFrame;

    void SetUp() override {
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(busRegistry(), 7);
        engine->setPrefs(&prefs);
        engine->setApp(&app);
        world = std::make_unique<eng::BulletPhysicsWorld>();
        sim = std::make_unique<eng::BulletVehicleSim>(*world);
        physics = std::make_unique<eng::PhysicsSystem>(world.get(), sim.get());
        engine->addSystem(physics.get());
        scenes = std::make_unique<eng::SceneManager>(*engine);
        eng::LoadError err;
        ASSERT_TRUE(scenes->loadBuildTable(&err)) << err.text();
        hudObject = engine->createObject("HUD");
        hudObject->setTag("HUD");
        hud = hudObject->addComponent<StandInHud>();
    }
    void TearDown() override {
        engine->unloadSceneObjects();
        engine->removeSystem(physics.get());
        scenes.reset();
        engine.reset();
        physics.reset();
        sim.reset();
        world.reset();
    }

    void frames(int n) { game_test::runFrames(*engine, n); }
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    /// Runs frames until `done` holds or `maxSeconds` pass; returns the seconds run.
    template <typename F>
    double runUntil(F done, double maxSeconds) {
        return game_test::runFramesUntil(*engine, done, maxSeconds);
    }

    /// A bus root ("Player") with `colliders` unit boxes tagged "Vehicle" under "Colliders", at local
    /// z = 0, 2, 4, ...; a floating dynamic body, so moving the root moves it.
    eng::GameObject* makeBus(int colliders, int seats = 4) {
        eng::GameObject* root = engine->createObject("Bus");
        root->setTag("Player");
        root->transform().setPosition({0, 1, -30});
        auto* body = root->addComponent<eng::Rigidbody>();
        body->useGravity = false;
        body->allowSleep = false;
        vehicle = root->addComponent<game::VehicleController>();
        eng::GameObject* group = engine->createObject("Colliders", root);
        for (int i = 0; i < colliders; ++i) {
            eng::GameObject* c = engine->createObject("C" + std::to_string(i), group);
            c->setTag("Vehicle");
            c->transform().setLocalPosition({0, 0, 2.0f * i});
            c->addComponent<eng::BoxCollider>()->size = {1, 1, 1};
        }
        eng::GameObject* paths = engine->createObject("EntrancePaths", root);
        for (int s = 0; s < seats; ++s) {
            eng::GameObject* p = engine->createObject("Seat" + std::to_string(s), paths);
            p->addComponent<eng::WaypointPath>();
            // Door on the kerb side (-X), then inside, then the seat.
            const glm::vec3 points[] = {{-2.5f, 0, 2}, {-0.8f, 0, 2}, {0.4f, 0, 1.0f - s}};
            for (int w = 0; w < 3; ++w) {
                eng::GameObject* wp = engine->createObject("W" + std::to_string(w), p);
                wp->transform().setLocalPosition(points[w]);
            }
        }
        vehicle->vehicleEneterencePaths = paths;
        vehicle->ocupiedSeatList.assign(static_cast<size_t>(seats), false);
        hud->bus = root;
        return root;
    }
    /// Places the bus so that exactly `inside` of its colliders (the rearmost ones) are in the zone
    /// of the stop made by makeStop, which covers z from -1 to 2 * slots - 1.
    void placeBus(eng::GameObject* bus, int inside) {
        bus->transform().setPosition({0, 1, 2.0f * static_cast<float>(m_slots - inside)});
    }
    /// A stop at the origin whose trigger zone holds `slots` colliders of the bus's row, with the
    /// children "Shelter", "Sign", "Touch".
    game::ParkingController* makeStop(const std::string& name = "Stop", bool active = true, int slots = 4) {
        m_slots = slots;
        eng::GameObject* stop = engine->createObject(name);
        stop->setTag("ParkingLot");
        auto* zone = stop->addComponent<eng::BoxCollider>();
        zone->size = {4, 4, 2.0f * static_cast<float>(slots)};
        zone->center = {0, 1, static_cast<float>(slots) - 1.0f};
        zone->setTrigger(true);
        stop->addComponent<eng::MiniMapMarker>();
        for (const char* child : {"Shelter", "Sign", "Touch"}) {
            engine->createObject(child, stop);
        }
        auto* pc = stop->addComponent<game::ParkingController>();
        stop->setActive(active);
        return pc;
    }
    /// A passenger standing at `position`: animator with the passenger controller, capsule,
    /// spline mover and arrival reactions.
    eng::GameObject* makePassenger(const std::string& name, glm::vec3 position) {
        eng::GameObject* p = engine->createObject(name);
        p->transform().setPosition(position);
        for (const char* part : {"Body", "ArmL", "ArmR", "LegL", "LegR"}) {
            engine->createObject(part, p);
        }
        p->addComponent<eng::Animator>()->setControllerName("passenger");
        auto* capsule = p->addComponent<eng::CapsuleCollider>();
        capsule->radius = 0.3f;
        capsule->height = 1.7f;
        capsule->center = {0, 0.85f, 0};
        auto* mover = p->addComponent<eng::SplineMover>();
        mover->speed = 2.0f;
        mover->moveToPath = true;
        p->addComponent<game::PassengerArrival>();
        return p;
    }
    /// Seats a passenger on seat `seat` of the bus, as a level that starts with riders does.
    eng::GameObject* makeRider(const std::string& name, eng::GameObject* bus, int seat) {
        eng::GameObject* seatPath = bus->findChild("EntrancePaths")->child(static_cast<size_t>(seat));
        eng::GameObject* p = makePassenger(name, glm::vec3(0.0f));
        p->getComponent<eng::CapsuleCollider>()->setEnabled(false);
        p->transform().setParent(&bus->findChild("Colliders/C0")->transform(), false);
        p->transform().setPosition(seatPath->child(seatPath->childCount() - 1)->transform().position());
        auto* mover = p->getComponent<eng::SplineMover>();
        mover->path = seatPath;
        auto* animator = p->getComponent<eng::Animator>();
        animator->setBool("isSitting", true);
        animator->setBool("isIdle", false);
        animator->setTrigger("MoveState");
        vehicle->ocupiedSeatList[static_cast<size_t>(seat)] = true;
        return p;
    }

    eng::MemoryPreferences prefs;
    eng::AppServices app;
    std::unique_ptr<eng::BulletPhysicsWorld> world;
    std::unique_ptr<eng::BulletVehicleSim> sim;
    std::unique_ptr<eng::PhysicsSystem> physics;
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::SceneManager> scenes;
    eng::GameObject* hudObject = nullptr;
    StandInHud* hud = nullptr;
    game::VehicleController* vehicle = nullptr;

private:
    int m_slots = 4;
};

} // namespace bus_test
