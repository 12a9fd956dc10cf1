// The engine's physics layer against the same scene on Bullet directly: a ground slab, 200 boxes of
// 20 kg (left to sleep, or kept awake), 10 trigger zones and the bus driving in a circle with the
// raycast vehicle. The bare program makes the same Bullet objects the engine makes (collision groups,
// ten solver iterations, two 10 ms sub-steps per step, the wheel rays cast past the chassis and the
// triggers), drives the bus with the same drivetrain and collects the triggers' overlaps from the
// contact manifolds each step, as any Bullet program that reports triggers does. Steps of the two
// alternate in blocks of ten, so that both see the same machine; the ratio of their median CPU times
// per step is printed.
// Goal: project / bare at most 1.05, sleeping and awake (both with Bullet's GJK wheel rays); the
// engine's default plain rays are timed too.
#include "bench_support.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/vehicle_drivetrain.h"
#include "engine/vehicle/drivable_vehicle.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kBoxes = 200;
constexpr int kZones = 10;
constexpr float kThrottle = 0.5f;
constexpr float kSteer = 0.4f;
// The engine's defaults: a collider's friction, a Rigidbody's angular drag.
constexpr float kFriction = 0.6f;
constexpr float kAngularDamping = 0.05f;

glm::vec3 boxPosition(int i) {
    return {-60.0f + 6.0f * float(i % 20), 0.5f, 40.0f + 6.0f * float(i / 20)};
}
glm::vec3 zonePosition(int i) {
    return {-40.0f + 10.0f * float(i), 2.0f, 0.0f};
}
const glm::vec3 kBusStart{0.0f, 0.2f, 0.0f};
const glm::vec3 kChassisCentre{0.0f, 1.8f, 0.0f};
const glm::vec3 kChassisHalf{1.25f, 1.45f, 6.0f};
const glm::vec3 kCorners[] = {{1, 1.5f, 5}, {-1, 1.5f, 5}, {1, 1.5f, -5}, {-1, 1.5f, -5}};

/// The scene as a game makes it: objects with Rigidbody, BoxCollider and DrivableVehicle components,
/// stepped by the engine's frame (one physics step per 20 ms frame).
struct EngineScene {
    EngineScene(bool boxesMaySleep, eng::BulletPhysicsWorld::RayTest rays) {
        world.setRayTest(rays);
        engine.addSystem(&physics);
        box(engine.createObject("Ground"), {0, -1, 0}, {600, 2, 600});
        for (int i = 0; i < kBoxes; ++i) {
            eng::GameObject* crate = engine.createObject("Crate");
            box(crate, boxPosition(i), {1, 1, 1});
            auto* rb = crate->addComponent<eng::Rigidbody>();
            rb->setMass(20);
            rb->allowSleep = boxesMaySleep;
        }
        for (int i = 0; i < kZones; ++i) {
            box(engine.createObject("Zone"), zonePosition(i), {8, 4, 8})->isTrigger = true;
        }
        eng::GameObject* bus = engine.createObject("Bus");
        bus->transform().setPosition(kBusStart);
        bus->addComponent<eng::Rigidbody>();
        box(engine.createObject("Chassis", bus), kChassisCentre, kChassisHalf * 2.0f);
        for (const glm::vec3& c : kCorners) {
            box(engine.createObject("Part", bus), c, {0.6f, 0.6f, 0.6f});
        }
        vehicle = bus->addComponent<eng::DrivableVehicle>();
        vehicle->StartEngine();
        vehicle->setScriptedInput(kThrottle, kSteer, 0.0f);
        engine.runFrame(0.02);
    }
    ~EngineScene() { engine.unloadSceneObjects(); }

    eng::BoxCollider* box(eng::GameObject* o, glm::vec3 position, glm::vec3 size) {
        o->transform().setLocalPosition(position);
        auto* c = o->addComponent<eng::BoxCollider>();
        c->size = size;
        return c;
    }
    // Out of line, as the bare scene's, so that a profile (callgrind --toggle-collect) shows each.
    [[gnu::noinline]] void step() { engine.runFrame(0.02); }

    eng::BulletPhysicsWorld world;
    eng::BulletVehicleSim sim{world};
    eng::PhysicsSystem physics{&world, &sim};
    eng::Engine engine{bench::gameRegistry()};
    eng::DrivableVehicle* vehicle = nullptr;
};

// The engine's collision groups: solids meet solids; fixed triggers meet moving solids.
constexpr int kDynamic = 1, kStatic = 2, kKinematic = 4, kTriggerFixed = 16;
constexpr int kSolids = kDynamic | kStatic | kKinematic;

/// Wheel rays that pass the chassis and the triggers, as the engine casts them.
class WheelRays final : public btVehicleRaycaster {
public:
    WheelRays(btDynamicsWorld& world, const btRigidBody& chassis) : m_world(world), m_chassis(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Closest : btCollisionWorld::ClosestRayResultCallback {
            Closest(const btVector3& a, const btVector3& b, const btCollisionObject* skip)
                : ClosestRayResultCallback(a, b), skip(skip) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return proxy->m_clientObject != skip && ClosestRayResultCallback::needsCollision(proxy);
            }
            const btCollisionObject* skip;
        } ray(from, to, &m_chassis);
        ray.m_collisionFilterGroup = kDynamic;
        ray.m_collisionFilterMask = kSolids;
        ray.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        m_world.rayTest(from, to, ray);
        if (!ray.hasHit()) {
            return nullptr;
        }
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
        result.m_distFraction = ray.m_closestHitFraction;
        return &m_ground;
    }

private:
    btDynamicsWorld& m_world;
    const btRigidBody& m_chassis;
    btRigidBody m_ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, nullptr)};
};

/// The same scene on Bullet directly.
struct BareScene {
    BareScene(bool boxesMaySleep, const eng::VehicleTuning& tuning) : drivetrain(tuning), tuning(tuning) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        world.getSolverInfo().m_numIterations = 10;
        addFixed(groundShape, btVector3(0, -1, 0), false);
        for (int i = 0; i < kBoxes; ++i) {
            btVector3 inertia;
            boxShape.calculateLocalInertia(20, inertia);
            auto body = std::make_unique<btRigidBody>(20, nullptr, &boxShape, inertia);
            body->setDamping(0.0f, kAngularDamping);
            body->setFriction(kFriction);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at(boxPosition(i))));
            world.addRigidBody(body.get(), kDynamic, kSolids | kTriggerFixed);
            body->forceActivationState(boxesMaySleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
            bodies.push_back(std::move(body));
        }
        for (int i = 0; i < kZones; ++i) {
            addFixed(zoneShape, at(zonePosition(i)), true);
        }
        makeBus();
    }
    ~BareScene() {
        world.removeAction(vehicle.get());
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
        }
        for (auto& o : fixed) {
            world.removeCollisionObject(o.get());
        }
    }

    static btVector3 at(const glm::vec3& v) { return {v.x, v.y, v.z}; }

    void addFixed(btCollisionShape& shape, const btVector3& position, bool trigger) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&shape);
        object->setFriction(kFriction);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                  (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        world.addCollisionObject(object.get(), trigger ? kTriggerFixed : kStatic,
                                 trigger ? kDynamic | kKinematic : kDynamic);
        object->forceActivationState(trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        (trigger ? triggers : statics).push_back(object.get());
        fixed.push_back(std::move(object));
    }

    void makeBus() {
        const btVector3 com(0, tuning.centerOfMassHeight, tuning.centerOfMassForward);
        const btTransform toCom(btQuaternion::getIdentity(), -com);
        busShape.addChildShape(toCom * btTransform(btQuaternion::getIdentity(), at(kChassisCentre)),
                               &chassisShape);
        for (const glm::vec3& c : kCorners) {
            busShape.addChildShape(toCom * btTransform(btQuaternion::getIdentity(), at(c)), &cornerShape);
        }
        btVector3 inertia;
        btBoxShape(at(tuning.chassisHalfExtents)).calculateLocalInertia(tuning.massKg, inertia);
        auto chassis = std::make_unique<btRigidBody>(tuning.massKg, nullptr, &busShape, inertia);
        chassis->setDamping(0.0f, kAngularDamping);
        chassis->setFriction(kFriction);
        chassis->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), at(kBusStart) + com));
        world.addRigidBody(chassis.get(), kDynamic, kSolids | kTriggerFixed);
        chassis->forceActivationState(DISABLE_DEACTIVATION);
        bus = chassis.get();
        bodies.push_back(std::move(chassis));

        btRaycastVehicle::btVehicleTuning bt;
        bt.m_suspensionStiffness = tuning.suspensionStiffness;
        bt.m_suspensionCompression = tuning.suspensionDampingCompression;
        bt.m_suspensionDamping = tuning.suspensionDampingRelaxation;
        bt.m_maxSuspensionTravelCm = tuning.suspensionMaxTravel * 100.0f;
        bt.m_frictionSlip = tuning.frictionSlip;
        bt.m_maxSuspensionForce = tuning.maxSuspensionForceN;
        rays = std::make_unique<WheelRays>(world, *bus);
        vehicle = std::make_unique<btRaycastVehicle>(bt, bus, rays.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        for (const eng::VehicleWheelTuning& w : tuning.wheels) {
            btWheelInfo& info =
                vehicle->addWheel(at(w.position) - com, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                  tuning.suspensionRestLength, tuning.wheelRadius, bt, w.steered);
            info.m_rollInfluence = tuning.rollInfluence;
            info.m_wheelsDampingCompression = tuning.suspensionDampingCompression;
            info.m_wheelsDampingRelaxation = tuning.suspensionDampingRelaxation;
        }
        world.addAction(vehicle.get());
        drivetrain.startEngine();
        eng::VehicleInput input;
        input.throttle = kThrottle;
        input.steer = kSteer;
        drivetrain.setInput(input);
    }

    /// The bus's forces for one sub-step: the drivetrain's, split over the wheels.
    void drive(float seconds) {
        const btVector3 forward = bus->getWorldTransform().getBasis().getColumn(2);
        const btVector3 velocity = bus->getLinearVelocity();
        const eng::DrivetrainOutput out = drivetrain.update(seconds, float(velocity.dot(forward)));
        int driven = 0;
        for (const auto& w : tuning.wheels) {
            driven += w.driven ? 1 : 0;
        }
        const int wheels = vehicle->getNumWheels();
        for (int i = 0; i < wheels; ++i) {
            const eng::VehicleWheelTuning& w = tuning.wheels[size_t(i)];
            const float engineN = w.driven && driven > 0 ? out.driveForceN / float(driven) : 0.0f;
            const float brakeN = out.brakeForceN / float(wheels) +
                                 (engineN == 0.0f ? out.rollingResistanceN / float(wheels) : 0.0f);
            vehicle->applyEngineForce(brakeN > 0.0f && out.brakeForceN > 0.0f ? 0.0f : engineN, i);
            vehicle->setBrake(brakeN * seconds, i);
            vehicle->setSteeringValue(w.steered ? -out.steerAngleRadians : 0.0f, i);
        }
        const float speed = velocity.length();
        const float resistance = out.dragN + out.rollingResistanceN;
        if (speed > 0.05f && resistance > 0.0f) {
            bus->applyCentralForce(-velocity / speed * std::min(resistance, speed * tuning.massKg / seconds));
        }
    }

    /// The (trigger, other) pairs overlapping now, and their changes since the last step.
    void collectTriggers() {
        std::map<std::pair<const void*, const void*>, bool> now;
        btDispatcher* dispatcher = world.getDispatcher();
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const bool aTrigger = !m->getBody0()->hasContactResponse();
            const bool bTrigger = !m->getBody1()->hasContactResponse();
            if (aTrigger == bTrigger) {
                continue;
            }
            for (int p = 0; p < m->getNumContacts(); ++p) {
                if (m->getContactPoint(p).getDistance() < 0.0f) {
                    now[aTrigger ? std::pair(m->getBody0(), m->getBody1())
                                 : std::pair(m->getBody1(), m->getBody0())] = true;
                }
            }
        }
        changes = 0;
        for (const auto& [pair, present] : now) {
            changes += overlaps.count(pair) ? 0 : 1;
        }
        for (const auto& [pair, present] : overlaps) {
            changes += now.count(pair) ? 0 : 1;
        }
        overlaps = std::move(now);
    }

    [[gnu::noinline]] void step() {
        for (int i = 0; i < 2; ++i) {
            drive(0.01f);
            world.stepSimulation(0.01f, 0);
        }
        collectTriggers();
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(300, 1, 300)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape zoneShape{btVector3(4, 2, 4)};
    btBoxShape chassisShape{btVector3(1.25f, 1.45f, 6.0f)};
    btBoxShape cornerShape{btVector3(0.3f, 0.3f, 0.3f)};
    btCompoundShape busShape;
    std::vector<std::unique_ptr<btCollisionObject>> fixed;
    std::vector<btCollisionObject*> statics, triggers;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* bus = nullptr;
    std::unique_ptr<WheelRays> rays;
    std::unique_ptr<btRaycastVehicle> vehicle;
    eng::VehicleDrivetrain drivetrain;
    eng::VehicleTuning tuning;
    std::map<std::pair<const void*, const void*>, bool> overlaps;
    int changes = 0;
};

/// CPU seconds of this thread: time the scheduler gives to other programs does not count.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// CPU seconds per step of `steps` steps in a row.
template <typename Scene>
double stepSeconds(Scene& scene, int steps) {
    const double start = threadSeconds();
    for (int i = 0; i < steps; ++i) {
        scene.step();
    }
    return (threadSeconds() - start) / steps;
}

void BM_PhysicsLayerVersusBareBullet(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    const bool maySleep = state.range(0) != 0;
    // The layer's cost is the engine against bare Bullet with the same wheel rays (Bullet's GJK
    // cast); the engine's own plain rays show what the game runs.
    EngineScene project(maySleep, eng::BulletPhysicsWorld::RayTest::GjkConvexCast);
    EngineScene game(maySleep, eng::BulletPhysicsWorld::RayTest::Plain);
    BareScene bare(maySleep, project.vehicle->vehicleTuning());
    // Let the boxes settle (and fall asleep: two seconds at rest).
    for (int i = 0; i < 300; ++i) {
        project.step();
        game.step();
        bare.step();
    }
    // Blocks of ten steps each, the scenes taking turns.
    bench::Samples projectSteps, gameSteps, bareSteps;
    for (auto _ : state) {
        projectSteps.add(stepSeconds(project, 10));
        gameSteps.add(stepSeconds(game, 10));
        bareSteps.add(stepSeconds(bare, 10));
    }
    projectSteps.report(state, "project_us", 1e6);
    gameSteps.report(state, "plain_rays_us", 1e6);
    bareSteps.report(state, "bare_us", 1e6);
    const double bareMedian = bareSteps.stats().percentile(50);
    state.counters["ratio"] = projectSteps.stats().percentile(50) / bareMedian;
    state.counters["ratio_plain_rays"] = gameSteps.stats().percentile(50) / bareMedian;
    state.counters["bus_kmh"] = project.vehicle->speedKmh();
    state.counters["bare_kmh"] = bare.vehicle->getCurrentSpeedKmHour();
    eng::Log::setConsoleEnabled(true);
}
BENCHMARK(BM_PhysicsLayerVersusBareBullet)
    ->ArgName("sleeping")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond);

} // namespace
