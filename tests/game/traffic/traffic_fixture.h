#pragma once
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/waypoint_path.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "game/support/game_fixture.h"
#include "game/traffic/footpathian.h"
#include "game/traffic/my_traffic_controller.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/vehicle_with_path_mover.h"

#include <string>
#include <vector>

namespace traffic_test {

/// Records where its object stood each time it was enabled (put first on a pool member, it sees the
/// spot a re-placement chose before the navigation agent lifts the object).
class PlacementProbe : public eng::Component {
public:
    std::vector<glm::vec3> placed;
    void onEnabled() override { placed.push_back(transform().position()); }
    static void describe(eng::TypeBuilder<PlacementProbe>& t) { t.name("PlacementProbe"); }
};

/// Records the vehicle's position in the trigger report in which its stopped flag went from true to
/// false (put after VehicleWithPathMover on the vehicle, it runs right after the stop rule).
class StopProbe : public eng::Component {
public:
    std::vector<glm::vec3> clearedAt;
    void onTriggerStay(eng::Collider&) override { look(); }
    void onTriggerExit(eng::Collider&) override { look(); }
    static void describe(eng::TypeBuilder<StopProbe>& t) { t.name("StopProbe"); }

private:
    void look() {
        const bool stopped = getComponent<game::VehicleWithPathMover>()->isVehicleStopped;
        if (m_wasStopped && !stopped) {
            clearedAt.push_back(transform().position());
        }
        m_wasStopped = stopped;
    }
    bool m_wasStopped = false;
};

inline eng::Registry& trafficRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<PlacementProbe>();
        reg.add<StopProbe>();
        return reg;
    }();
    return r;
}

/// An engine with Bullet physics and Recast navigation for tiny scenes built in code: flat navmeshes,
/// a bus with "Vehicle" colliders, pedestrians, pooled vehicles and path-following vehicles.
class TrafficFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = game_test::kFixedFrame;

    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        game::GameContants::resetToProcessStart();
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
        engine = std::make_unique<eng::Engine>(trafficRegistry(), 7);
        world = std::make_unique<eng::BulletPhysicsWorld>();
        world->setGravity(glm::vec3(0.0f));
        sim = std::make_unique<eng::BulletVehicleSim>(*world);
        physics = std::make_unique<eng::PhysicsSystem>(world.get(), sim.get());
        navigation = std::make_unique<eng::NavigationSystem>(&recast);
        engine->addSystem(navigation.get());
        engine->addSystem(physics.get());
    }
    void TearDown() override {
        engine->unloadSceneObjects();
        engine->removeSystem(physics.get());
        engine->removeSystem(navigation.get());
        engine.reset();
        navigation.reset();
        physics.reset();
        sim.reset();
        world.reset();
        eng::Log::setConsoleEnabled(true);
    }

    void frames(int n) { game_test::runFrames(*engine, n); }
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    /// Runs frames until `done` holds or `maxSeconds` pass; returns the seconds run.
    template <typename F>
    double runUntil(F done, double maxSeconds) {
        return game_test::runFramesUntil(*engine, done, maxSeconds);
    }

    /// A flat walkable square of `size` metres centred on (x, z) at height y, baked at once.
    void flatNavmesh(eng::NavArea area, float size, float x = 0, float z = 0, float y = 0.1f) {
        eng::GameObject* o = engine->createObject(area == eng::NavArea::Road ? "Road" : "Sidewalk");
        o->transform().setPosition({x, y, z});
        auto* surface = o->addComponent<eng::NavSurface>();
        surface->area = area;
        surface->size = {size, size};
        navigation->bake(*engine);
    }

    /// The player's bus: a root tagged "Player" on a kinematic body with four box colliders tagged
    /// "Vehicle" along its length (12 m long, 2.5 m wide).
    eng::GameObject* makeBus(glm::vec3 position, float yawDegrees = 0) {
        eng::GameObject* root = engine->createObject("Bus");
        root->setTag("Player");
        root->transform().setPosition(position);
        root->transform().setEulerAngles({0, yawDegrees, 0});
        root->addComponent<eng::Rigidbody>()->setKinematic(true);
        for (int i = 0; i < 4; ++i) {
            eng::GameObject* c = engine->createObject("C" + std::to_string(i), root);
            c->setTag("Vehicle");
            c->transform().setLocalPosition({0, 1.6f, -4.5f + 3.0f * i});
            c->addComponent<eng::BoxCollider>()->size = {2.5f, 2.6f, 3.0f};
        }
        return root;
    }

    /// A pool member under `pool`: (optionally) a placement probe, a NavAgent of `area`, a first child
    /// "Ahead" at `ahead` (local), and for pedestrians a kinematic capsule and a Footpathian.
    eng::GameObject* makeMember(eng::GameObject* pool, const std::string& name, eng::NavArea area,
                                glm::vec3 position, glm::vec3 ahead = {0, 0, 10}, bool probe = true) {
        eng::GameObject* o = engine->createObject(name, pool);
        o->transform().setPosition(position);
        if (probe) {
            o->addComponent<PlacementProbe>();
        }
        auto* agent = o->addComponent<eng::NavAgent>();
        agent->setEnabled(false); // placed on its own area's navmesh once its fields are set
        agent->area = area;
        agent->radius = area == eng::NavArea::Road ? 1.0f : 0.4f;
        agent->setEnabled(true);
        engine->createObject("Ahead", o)->transform().setLocalPosition(ahead);
        return o;
    }

    /// A pedestrian for marker tests: a kinematic capsule with a Footpathian, moved by code.
    eng::GameObject* makeWalker(glm::vec3 position) {
        eng::GameObject* o = engine->createObject("Walker");
        o->transform().setPosition(position);
        o->addComponent<eng::Rigidbody>()->setKinematic(true);
        auto* capsule = o->addComponent<eng::CapsuleCollider>();
        capsule->radius = 0.3f;
        capsule->height = 1.7f;
        capsule->center = {0, 0.85f, 0};
        o->addComponent<game::Footpathian>();
        return o;
    }

    /// A trigger box of `size` at `position`, tagged `tag`, turned by `yawDegrees`.
    eng::GameObject* makeMarker(const std::string& tag, glm::vec3 position, float yawDegrees,
                                glm::vec3 size = {3, 2, 3}) {
        eng::GameObject* o = engine->createObject("Marker");
        o->setTag(tag);
        o->transform().setPosition(position);
        o->transform().setLocalEulerAngles({0, yawDegrees, 0});
        auto* box = o->addComponent<eng::BoxCollider>();
        box->size = size;
        box->center = {0, size.y / 2, 0};
        box->setTrigger(true);
        return o;
    }

    /// A straight waypoint path along +Z from z0 to z1 through `count` evenly spaced waypoints.
    eng::GameObject* makeStraightPath(float z0, float z1, int count = 3) {
        eng::GameObject* p = engine->createObject("Path");
        p->addComponent<eng::WaypointPath>();
        for (int i = 0; i < count; ++i) {
            const float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(count - 1);
            engine->createObject("W" + std::to_string(i), p)->transform().setPosition({0, 0, z});
        }
        return p;
    }

    /// A path-following vehicle on `path`: a kinematic body with a solid box tagged "VehicleTraffic",
    /// a trigger zone 2 m wide reaching 6 m ahead of its front, two wheels with animators, a spline
    /// mover and the stop rule (followed by a StopProbe).
    eng::GameObject* makePathVehicle(eng::GameObject* path, int startIndex = 0,
                                     const std::string& name = "PathCar") {
        eng::GameObject* car = engine->createObject(name);
        car->addComponent<eng::Rigidbody>()->setKinematic(true);
        auto* mover = car->addComponent<eng::SplineMover>();
        mover->path = path;
        mover->startIndex = startIndex;
        mover->playOnStart = true;
        mover->loopMode = eng::LoopMode::None;
        auto* rule = car->addComponent<game::VehicleWithPathMover>();
        car->addComponent<StopProbe>();
        eng::GameObject* body = engine->createObject("Body", car);
        body->setTag("VehicleTraffic");
        auto* box = body->addComponent<eng::BoxCollider>();
        box->size = {1.8f, 1.4f, 4.4f};
        box->center = {0, 0.7f, 0};
        eng::GameObject* zone = engine->createObject("Zone", car);
        auto* trigger = zone->addComponent<eng::BoxCollider>();
        trigger->size = {2.0f, 1.6f, 6.0f};
        trigger->center = {0, 1.2f, 5.2f};
        trigger->setTrigger(true);
        for (const char* w : {"WheelL", "WheelR"}) {
            eng::GameObject* wheel = engine->createObject(w, car);
            wheel->addComponent<eng::Animator>();
            rule->wheels.emplace_back(wheel);
        }
        return car;
    }

    /// A kinematic block with one solid box collider tagged `tag` (empty: untagged) at `position`.
    eng::GameObject* makeBlocker(const std::string& tag, glm::vec3 position) {
        eng::GameObject* o = engine->createObject("Blocker");
        o->transform().setPosition(position);
        o->addComponent<eng::Rigidbody>()->setKinematic(true);
        eng::GameObject* part = engine->createObject("Part", o);
        if (!tag.empty()) {
            part->setTag(tag);
        }
        auto* box = part->addComponent<eng::BoxCollider>();
        box->size = {1.8f, 1.4f, 2.0f};
        box->center = {0, 0.9f, 0};
        return o;
    }

    bool wheelsTurning(eng::GameObject* car) const {
        bool all = true;
        for (const eng::ObjectRef& w : car->getComponent<game::VehicleWithPathMover>()->wheels) {
            all = all && w->getComponent<eng::Animator>()->enabled();
        }
        return all;
    }

    eng::RecastNavSystem recast;
    std::unique_ptr<eng::NavigationSystem> navigation;
    std::unique_ptr<eng::BulletPhysicsWorld> world;
    std::unique_ptr<eng::BulletVehicleSim> sim;
    std::unique_ptr<eng::PhysicsSystem> physics;
    std::unique_ptr<eng::Engine> engine;
};

} // namespace traffic_test
