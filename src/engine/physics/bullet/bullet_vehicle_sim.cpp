#include "engine/physics/bullet/bullet_vehicle_sim.h"

#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_convert.h"
#include "engine/physics/bullet/ray_candidates.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr float kDegrees = 180.0f / 3.14159265358979f;

/// How far the box of broadphase leaves gathered for the wheel rays reaches beyond the rays, metres.
constexpr btScalar kWheelBoxPadding = 0.05f;

// Casts the wheel rays through the engine's raycast, so triggers and the vehicle's own colliders are
// never taken for ground. All wheels cast in one sub-step, while nothing moves, so the broadphase
// leaves around them are gathered once for all of them (one walk of the broadphase instead of one
// per wheel); they meet exactly what a walk of their own would.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    WheelRaycaster(const BulletPhysicsWorld& world, BodyId chassis, btRigidBody* ground)
        : m_world(world), m_chassis(chassis), m_ground(ground) {}

    /// The vehicle whose wheels cast (their rays give the box the leaves are gathered in).
    void setVehicle(const btRaycastVehicle* vehicle) { m_vehicle = vehicle; }
    /// The broadphase may change before the next ray: gather again.
    void forgetCandidates() { m_candidates.clear(); }

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        if (!m_candidates.gathered()) {
            gatherCandidates(from, to); // a ray they do not cover still walks the whole broadphase
        }
        auto hit = m_world.raycast(toGlm(from), toGlm(to), RaycastOptions{false, m_chassis}, &m_candidates);
        if (!hit) {
            return nullptr;
        }
        float length = (to - from).length();
        result.m_hitPointInWorld = toBt(hit->point);
        result.m_hitNormalInWorld = toBt(hit->normal);
        result.m_distFraction = length > 0.0f ? hit->distance / length : 0.0f;
        return m_ground;
    }

private:
    /// Gathers the leaves around this ray and every wheel's ray from where the wheels are now.
    void gatherCandidates(const btVector3& from, const btVector3& to) {
        btVector3 lo = from;
        btVector3 hi = from;
        lo.setMin(to);
        hi.setMax(to);
        if (m_vehicle) {
            for (int i = 0; i < m_vehicle->getNumWheels(); ++i) {
                const btWheelInfo& wheel = m_vehicle->getWheelInfo(i);
                const btVector3 top = wheel.m_raycastInfo.m_hardPointWS;
                const btVector3 bottom = top + wheel.m_raycastInfo.m_wheelDirectionWS *
                                                   (wheel.getSuspensionRestLength() + wheel.m_wheelsRadius);
                lo.setMin(top);
                lo.setMin(bottom);
                hi.setMax(top);
                hi.setMax(bottom);
            }
        }
        const btVector3 pad(kWheelBoxPadding, kWheelBoxPadding, kWheelBoxPadding);
        m_world.gatherRayCandidates(toGlm(lo - pad), toGlm(hi + pad), m_candidates);
    }

    const BulletPhysicsWorld& m_world;
    BodyId m_chassis;
    btRigidBody* m_ground;
    const btRaycastVehicle* m_vehicle = nullptr;
    RayCandidates m_candidates;
};

} // namespace

struct BulletVehicleSim::Vehicle {
    explicit Vehicle(const VehicleTuning& t) : tuning(t), drivetrain(t) {}
    VehicleId id;
    BodyId body;
    btRigidBody* chassis = nullptr;
    VehicleTuning tuning;
    VehicleDrivetrain drivetrain;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    bool actionInWorld = false;
    float forwardSpeedMps = 0.0f;
    float stepImpulseNs = 0.0f;
    float impactCooldown = 0.0f;
    std::vector<VehicleEvent> events;
    std::vector<VehicleWheelState> wheels;
};

BulletVehicleSim::BulletVehicleSim(BulletPhysicsWorld& world) : m_world(world) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    m_fixedGround = std::make_unique<btRigidBody>(info);
    m_fixedGround->setMassProps(0.0f, btVector3(0, 0, 0));
    m_world.addListener(this);
}

BulletVehicleSim::~BulletVehicleSim() {
    for (auto& [id, vehicle] : m_vehicles) {
        removeVehicle(*vehicle);
    }
    m_world.removeListener(this);
}

VehicleId BulletVehicleSim::createVehicle(BodyId body, const VehicleTuning& tuning) {
    btRigidBody* chassis = m_world.bulletBody(body);
    if (!chassis) {
        logError("vehicle: body {} is unknown or static", body.value);
        return {};
    }
    for (const auto& [id, v] : m_vehicles) {
        if (v->body == body) {
            logError("vehicle: body {} already is a vehicle", body.value);
            return {};
        }
    }
    if (tuning.wheels.empty() || !(tuning.massKg > 0.0f) || !(tuning.wheelRadius > 0.0f)) {
        logError("vehicle: tuning for body {} has no wheels, no mass or no wheel radius", body.value);
        return {};
    }
    auto v = std::make_unique<Vehicle>(tuning);
    v->id = VehicleId{m_nextId++};
    v->body = body;
    v->chassis = chassis;
    const glm::vec3 com(0.0f, tuning.centerOfMassHeight, tuning.centerOfMassForward);
    m_world.setMass(body, tuning.massKg);
    m_world.setCenterOfMass(body, com);
    m_world.setInertiaFromBox(body, tuning.chassisHalfExtents);
    m_world.setSleepingAllowed(body, false);

    btRaycastVehicle::btVehicleTuning bt;
    bt.m_suspensionStiffness = tuning.suspensionStiffness;
    bt.m_suspensionCompression = tuning.suspensionDampingCompression;
    bt.m_suspensionDamping = tuning.suspensionDampingRelaxation;
    bt.m_maxSuspensionTravelCm = tuning.suspensionMaxTravel * 100.0f;
    bt.m_frictionSlip = tuning.frictionSlip;
    bt.m_maxSuspensionForce = tuning.maxSuspensionForceN;
    v->raycaster = std::make_unique<WheelRaycaster>(m_world, body, m_fixedGround.get());
    v->vehicle = std::make_unique<btRaycastVehicle>(bt, chassis, v->raycaster.get());
    v->raycaster->setVehicle(v->vehicle.get());
    v->vehicle->setCoordinateSystem(0, 1, 2);
    for (const VehicleWheelTuning& wheel : tuning.wheels) {
        // Connection points are in the chassis (centre-of-mass) frame.
        btWheelInfo& info =
            v->vehicle->addWheel(toBt(wheel.position - com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                 tuning.suspensionRestLength, tuning.wheelRadius, bt, wheel.steered);
        info.m_rollInfluence = tuning.rollInfluence;
        info.m_wheelsDampingCompression = tuning.suspensionDampingCompression;
        info.m_wheelsDampingRelaxation = tuning.suspensionDampingRelaxation;
    }
    v->wheels.resize(tuning.wheels.size());
    if (!m_world.isKinematic(body)) {
        m_world.bulletWorld()->addAction(v->vehicle.get());
        v->actionInWorld = true;
    }
    VehicleId id = v->id;
    m_vehicles.emplace(id.value, std::move(v));
    return id;
}

void BulletVehicleSim::removeVehicle(Vehicle& vehicle) {
    if (vehicle.actionInWorld) {
        m_world.bulletWorld()->removeAction(vehicle.vehicle.get());
        vehicle.actionInWorld = false;
    }
}

void BulletVehicleSim::destroyVehicle(VehicleId id) {
    auto it = m_vehicles.find(id.value);
    if (it == m_vehicles.end()) {
        return;
    }
    removeVehicle(*it->second);
    m_vehicles.erase(it);
}

void BulletVehicleSim::bodyDestroyed(BodyId body) {
    for (auto it = m_vehicles.begin(); it != m_vehicles.end();) {
        if (it->second->body == body) {
            removeVehicle(*it->second);
            it = m_vehicles.erase(it);
        } else {
            ++it;
        }
    }
}

void BulletVehicleSim::setInput(VehicleId id, const VehicleInput& input) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second->drivetrain.setInput(input);
    }
}

void BulletVehicleSim::startEngine(VehicleId id) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second->drivetrain.startEngine();
    }
}

void BulletVehicleSim::stopEngine(VehicleId id) {
    auto it = m_vehicles.find(id.value);
    if (it != m_vehicles.end()) {
        it->second->drivetrain.stopEngine();
    }
}

VehicleState BulletVehicleSim::state(VehicleId id) const {
    VehicleState s = drivingState(id);
    if (auto it = m_vehicles.find(id.value); it != m_vehicles.end()) {
        s.wheels = it->second->wheels;
    }
    return s;
}

VehicleState BulletVehicleSim::drivingState(VehicleId id) const {
    auto it = m_vehicles.find(id.value);
    if (it == m_vehicles.end()) {
        return {};
    }
    const Vehicle& v = *it->second;
    VehicleState s;
    s.speedKmh = v.forwardSpeedMps * 3.6f;
    s.engineRpm = v.drivetrain.engineRpm();
    s.gear = v.drivetrain.gear();
    s.engineRunning = v.drivetrain.engineRunning();
    s.braking = v.drivetrain.braking();
    s.reversing = v.drivetrain.reversing();
    s.handBrake = v.drivetrain.input().handBrake;
    s.steerAngleDegrees = v.drivetrain.steerAngleRadians() * kDegrees;
    return s;
}

const std::vector<VehicleEvent>& BulletVehicleSim::events(VehicleId id) const {
    auto it = m_vehicles.find(id.value);
    return it == m_vehicles.end() ? m_noEvents : it->second->events;
}

float BulletVehicleSim::contactImpulse(const btRigidBody* chassis) const {
    btDispatcher* dispatcher = m_world.bulletWorld()->getDispatcher();
    float total = 0.0f;
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getBody0() != chassis && m->getBody1() != chassis) {
            continue;
        }
        const btCollisionObject* other = m->getBody0() == chassis ? m->getBody1() : m->getBody0();
        if (!other->hasContactResponse()) {
            continue;
        }
        for (int p = 0; p < m->getNumContacts(); ++p) {
            total += m->getContactPoint(p).getAppliedImpulse();
        }
    }
    return total;
}

void BulletVehicleSim::beforeStep() {
    m_substepIndex = 0;
    for (auto& [id, v] : m_vehicles) {
        v->events.clear();
        v->stepImpulseNs = 0.0f;
    }
}

void BulletVehicleSim::beforeSubstep(float seconds) {
    for (auto& [id, v] : m_vehicles) {
        // The manifolds still hold the previous sub-step's impulses (the first belongs to the last step).
        if (m_substepIndex > 0) {
            v->stepImpulseNs += contactImpulse(v->chassis);
        }
        v->raycaster->forgetCandidates();
        driveSubstep(*v, seconds);
    }
    ++m_substepIndex;
}

void BulletVehicleSim::driveSubstep(Vehicle& v, float seconds) {
    const bool kinematic = m_world.isKinematic(v.body);
    btDynamicsWorld* world = m_world.bulletWorld();
    if (kinematic && v.actionInWorld) {
        world->removeAction(v.vehicle.get()); // a frozen chassis has no mass for the suspension to carry
        v.actionInWorld = false;
    } else if (!kinematic && !v.actionInWorld) {
        world->addAction(v.vehicle.get());
        v.actionInWorld = true;
    }
    btRigidBody& chassis = *v.chassis;
    const btVector3 forward = chassis.getWorldTransform().getBasis().getColumn(2);
    const btVector3 velocity = chassis.getLinearVelocity();
    v.forwardSpeedMps = kinematic ? 0.0f : static_cast<float>(velocity.dot(forward));
    DrivetrainOutput out = v.drivetrain.update(seconds, v.forwardSpeedMps);
    if (kinematic) {
        return;
    }

    const VehicleTuning& t = v.tuning;
    const int wheelCount = v.vehicle->getNumWheels();
    int driven = 0;
    int handBraked = 0;
    for (const auto& w : t.wheels) {
        driven += w.driven ? 1 : 0;
        handBraked += w.handBrake ? 1 : 0;
    }
    int grounded = 0;
    bool pushing = false;
    btVector3 normal(0, 0, 0);
    for (int i = 0; i < wheelCount; ++i) {
        const VehicleWheelTuning& w = t.wheels[i];
        const btWheelInfo& info = v.vehicle->getWheelInfo(i);
        if (info.m_raycastInfo.m_isInContact) {
            ++grounded;
            normal += info.m_raycastInfo.m_contactNormalWS;
        }
        float brakeN = out.brakeForceN / wheelCount;
        if (w.handBrake && handBraked > 0) {
            brakeN += out.handBrakeForceN / handBraked;
        }
        float engineN = w.driven && driven > 0 ? out.driveForceN / driven : 0.0f;
        if (brakeN > 0.0f) {
            engineN = 0.0f; // Bullet ignores the brake on a wheel that has engine force
        }
        if (engineN == 0.0f) {
            // A free-rolling tyre's resistance acts like a light brake: it also stops the creep that
            // a pitched chassis would otherwise start on flat ground.
            brakeN += out.rollingResistanceN / wheelCount;
        } else {
            pushing = true;
        }
        v.vehicle->applyEngineForce(engineN, i);
        // Bullet's brake is the largest impulse per sub-step the tyre may use to stop rolling.
        v.vehicle->setBrake(brakeN * seconds, i);
        // Bullet steers positive to the left (+X); ours is positive to the right.
        v.vehicle->setSteeringValue(w.steered ? -out.steerAngleRadians : 0.0f, i);
    }

    const float speed = velocity.length();
    float resistance = out.dragN + (pushing && grounded > 0 ? out.rollingResistanceN : 0.0f);
    if (speed > 0.05f && resistance > 0.0f) {
        float force = std::min(resistance, static_cast<float>(speed * t.massKg / seconds));
        chassis.applyCentralForce(-velocity / speed * force);
    }
    // Tyres on a slope creep under Bullet's impulse brake; standing, braked and grounded, static
    // friction holds the vehicle: cancel the downhill pull of gravity as long as the brakes can.
    if (out.holdStill && grounded * 2 > wheelCount) {
        normal.normalize();
        btVector3 g = chassis.getGravity();
        btVector3 downhill = g - normal * g.dot(normal);
        float pull = downhill.length() * t.massKg;
        float capacity = out.brakeForceN + out.handBrakeForceN;
        if (pull > 0.0f && pull <= capacity) {
            chassis.applyCentralForce(-downhill * t.massKg);
        }
    }
}

void BulletVehicleSim::afterStep() {
    for (auto& [id, v] : m_vehicles) {
        v->stepImpulseNs += contactImpulse(v->chassis);
        v->impactCooldown = std::max(0.0f, v->impactCooldown - PhysicsWorld::kStepSeconds);
        v->drivetrain.takeEvents(v->events);
        if (v->stepImpulseNs >= v->tuning.crashImpulseNs && v->impactCooldown <= 0.0f) {
            v->events.push_back(
                {VehicleEventType::Impact, v->drivetrain.gear(), v->drivetrain.gear(), v->stepImpulseNs});
            v->impactCooldown = v->tuning.crashCooldownSeconds;
        }
        for (int i = 0; i < v->vehicle->getNumWheels(); ++i) {
            btWheelInfo& info = v->vehicle->getWheelInfo(i);
            // updateWheelTransform clears the contact flag of the last wheel ray; keep it.
            bool inContact = info.m_raycastInfo.m_isInContact;
            v->vehicle->updateWheelTransform(i, false);
            info.m_raycastInfo.m_isInContact = inContact;
            v->wheels[i].pose = toPose(info.m_worldTransform);
            v->wheels[i].inContact = inContact;
            v->wheels[i].suspensionLength = info.m_raycastInfo.m_suspensionLength;
        }
    }
}

} // namespace eng
