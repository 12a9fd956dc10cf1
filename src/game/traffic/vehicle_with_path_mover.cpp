#include "game/traffic/vehicle_with_path_mover.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_tags.h"

#include <algorithm>

namespace game {

namespace {
/// Stay reports add the step time in floats; this much short of the limit counts as reaching it.
constexpr float kStayTolerance = 1e-4f;
/// Standing this long right in front of the bus (this far from its nose) while the bus stands too, the
/// vehicle holds the bus up (and often waits for it in turn): it gives way by going on from the
/// waypoint of its path farthest from the bus.
constexpr double kStandoffSeconds = 4.0;
constexpr float kBusWayMetres = 12.0f;
/// Or with the standing bus across its way (or facing it) this close ahead, in its zone.
constexpr float kOwnWayMetres = 6.0f;
/// Held while the bus is in the stretch its hull walks over in this long (at least this far), with
/// this much room beside the hull and round the bus.
constexpr float kProbeSeconds = 0.3f;
constexpr float kProbeMinMetres = 1.5f;
constexpr float kProbeSideMetres = 0.3f;
constexpr float kProbeMarginMetres = 0.3f;
} // namespace

bool VehicleWithPathMover::isBlocking(const eng::Collider& other) {
    const eng::GameObject& o = other.gameObject();
    return o.compareTag(TrafficTags::kPlayerVehicle) || o.compareTag(TrafficTags::kVehicleTraffic);
}

eng::SplineMover* VehicleWithPathMover::mover() {
    eng::SplineMover* m = mPathMover.get();
    if (!m && !m_warnedNoMover) {
        m_warnedNoMover = true;
        eng::logError("VehicleWithPathMover on '{}' has no SplineMover; it cannot drive",
                      gameObject().path());
    }
    return m;
}

void VehicleWithPathMover::onStart() {
    mPathMover = getComponent<eng::SplineMover>();
    if (eng::SplineMover* m = mover()) {
        m->speed = kSpeed;
        placeAtStart();
    }
}

void VehicleWithPathMover::placeAtStart() {
    eng::SplineMover* m = mover();
    eng::WaypointPath* path = m ? m->pathComponent() : nullptr;
    if (path && path->waypointCount() > 0) {
        transform().setPosition(path->waypointPosition(m->startIndex));
    }
}

void VehicleWithPathMover::onDisabled() {
    // Deactivating the object ends its routines, the pending restart with them.
    if (!gameObject().activeInHierarchy()) {
        m_restartPending = false;
    }
}

void VehicleWithPathMover::onTriggerEnter(eng::Collider& other) {
    if (other.isTrigger || isVehicleStopped || !isBlocking(other)) {
        return;
    }
    isVehicleStopped = true;
    if (eng::SplineMover* m = mover()) {
        m->pause();
    }
    WheelsMovements(false);
    stayTime = 0.0f;
}

void VehicleWithPathMover::onTriggerExit(eng::Collider& other) {
    if (other.isTrigger || !isVehicleStopped || !isBlocking(other)) {
        return;
    }
    isVehicleStopped = false;
    VehicleStartAgain();
    stayTime = 0.0f;
}

void VehicleWithPathMover::onTriggerStay(eng::Collider& other) {
    if (other.isTrigger) {
        return;
    }
    if (isVehicleStopped && isBlocking(other)) {
        // Behind the bus the vehicle waits as long as the bus stays; another traffic vehicle gets 5 s.
        if (other.gameObject().compareTag(TrafficTags::kVehicleTraffic)) {
            stayTime += static_cast<float>(engine().time().fixedDeltaTime());
            if (stayTime >= kResetAfterSeconds - kStayTolerance) {
                isVehicleStopped = false;
                ResetVehicleAgain();
            }
        }
        return;
    }
    isVehicleStopped = false;
    VehicleStartAgain();
}

bool VehicleWithPathMover::lookUpHazards() {
    if (!m_hazardsLooked) {
        m_hazardsLooked = true;
        m_hazards = engine().findObjectOfType<RoadHazards>();
        for (eng::GameObject* o : engine().findAllWithTag(TrafficTags::kVehicleTraffic)) {
            if (o->transform().isChildOf(&transform()) && o->getComponent<eng::BoxCollider>()) {
                m_hull = o;
            }
        }
    }
    return m_hazards.get() && m_hull.get();
}

RoadHazards::Hazard VehicleWithPathMover::footprint() const {
    const eng::GameObject* hull = m_hull.get();
    const auto* box = m_hullBox.of(*hull);
    RoadHazards::Hazard footprint;
    glm::vec3 f = hull->transform().forward();
    f.y = 0.0f;
    footprint.forward = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0, 0, 1);
    footprint.position = hull->transform().transformPoint(box->center);
    footprint.halfWidth = 0.5f * box->size.x;
    footprint.halfLength = 0.5f * box->size.z;
    return footprint;
}

bool VehicleWithPathMover::inFrontOfStandingBus() {
    return lookUpHazards() && m_hazards.get()->holdsUpStandingBus(footprint(), kBusWayMetres, kOwnWayMetres);
}

bool VehicleWithPathMover::aboutToHitTheBus() {
    if (!lookUpHazards()) {
        return false;
    }
    // The stretch its hull walks over in a moment, with room at the sides.
    const eng::SplineMover* m = mPathMover.get();
    const float ahead = std::max(kProbeMinMetres, (m ? m->speed : kSpeed) * kProbeSeconds);
    const RoadHazards::Hazard probe = RoadHazards::sweptAhead(footprint(), ahead, kProbeSideMetres);
    return m_hazards.get()->busOverlaps(probe, kProbeMarginMetres);
}

void VehicleWithPathMover::keepOffTheBus(eng::SplineMover& m) {
    const bool walking = m.isMoving() && !m.isPaused();
    if (walking && aboutToHitTheBus()) {
        m.pause();
        WheelsMovements(false);
        m_heldForBus = true;
    } else if (m_heldForBus && !aboutToHitTheBus()) {
        m_heldForBus = false;
        // The stop rule may have stopped it meanwhile, or a restart be due: that decides then.
        if (!isVehicleStopped && !m_restartPending) {
            m.resume();
            WheelsMovements(true);
        }
    }
}

void VehicleWithPathMover::giveWayToTheBus() {
    m_standoff.reset();
    eng::SplineMover* m = mover();
    eng::WaypointPath* path = m ? m->pathComponent() : nullptr;
    const RoadHazards::Hazard* bus = m_hazards.get()->bus();
    if (!path || path->waypointCount() == 0 || !bus) {
        return;
    }
    const int n = path->waypointCount();
    // On a path that does not loop, a walk from its last waypoint would end there at once.
    const bool ring = path->loop || m->loopMode != eng::LoopMode::None;
    const int last = ring || n < 2 ? n - 1 : (m->reverse ? n - 1 : n - 2);
    const int first = ring || n < 2 || !m->reverse ? 0 : 1;
    int farthest = first;
    float farthestMetres = -1.0f;
    for (int i = first; i <= last; ++i) {
        const float d = glm::distance(path->waypointPosition(i), bus->position);
        if (d > farthestMetres) {
            farthestMetres = d;
            farthest = i;
        }
    }
    // The walk starts at that waypoint (counted from the end the walk starts at); the scene's own
    // start index stays for the path's start.
    const int startIndex = m->startIndex;
    m->startIndex = m->reverse ? n - 1 - farthest : farthest;
    m->startMove();
    m->startIndex = startIndex;
    transform().setPosition(path->waypointPosition(farthest));
    isVehicleStopped = false;
    m_heldForBus = false;
    stayTime = 0.0f;
    WheelsMovements(true);
}

void VehicleWithPathMover::onPhysicsStep() {
    eng::SplineMover* m = mPathMover.get();
    if (m) {
        keepOffTheBus(*m);
    }
    const bool standing = m && m->isPaused();
    if (!standing) {
        m_standoff.reset();
    } else if (m_standoff.holds(m_heldForBus || inFrontOfStandingBus(), engine().time().time(),
                                kStandoffSeconds)) {
        // Held for long right behind or beside the bus, the two may wait on each other as well.
        giveWayToTheBus();
    }
}

void VehicleWithPathMover::WheelsMovements(bool on) {
    for (const eng::ObjectRef& wheel : wheels) {
        if (eng::GameObject* w = wheel.get()) {
            if (auto* animator = w->getComponent<eng::Animator>()) {
                animator->setEnabled(on);
            }
        }
    }
}

void VehicleWithPathMover::VehicleStartAgain() {
    if (m_restartPending || !gameObject().activeInHierarchy()) {
        return;
    }
    m_restartPending = true;
    startRoutine(restartLater());
}

eng::Routine VehicleWithPathMover::restartLater() {
    co_await eng::wait(engine().random().floatRange(kRestartMinSeconds, kRestartMaxSeconds));
    m_restartPending = false;
    if (!isVehicleStopped) {
        if (eng::SplineMover* m = mover()) {
            m->resume();
        }
        WheelsMovements(true);
    }
}

void VehicleWithPathMover::ResetVehicleAgain() {
    placeAtStart();
    if (eng::SplineMover* m = mover()) {
        m->resume();
    }
    WheelsMovements(true);
}

void VehicleWithPathMover::describe(eng::TypeBuilder<VehicleWithPathMover>& t) {
    t.name("VehicleWithPathMover").field("wheels", &VehicleWithPathMover::wheels);
    t.field("mPathMover", &VehicleWithPathMover::mPathMover);
    t.field("isVehicleStopped", &VehicleWithPathMover::isVehicleStopped);
    t.field("stayTime", &VehicleWithPathMover::stayTime);
    t.op("WheelsMovements", &VehicleWithPathMover::WheelsMovements);
    t.op("VehicleStartAgain", &VehicleWithPathMover::VehicleStartAgain);
    t.op("ResetVehicleAgain", &VehicleWithPathMover::ResetVehicleAgain);
    t.op("restartPending", &VehicleWithPathMover::restartPending);
}

} // namespace game
