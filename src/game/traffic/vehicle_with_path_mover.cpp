#include "game/traffic/vehicle_with_path_mover.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animator.h"
#include "engine/motion/waypoint_path.h"
#include "engine/physics/collider.h"
#include "game/traffic/traffic_tags.h"

namespace game {

namespace {
/// Stay reports add the step time in floats; this much short of the limit counts as reaching it.
constexpr float kStayTolerance = 1e-4f;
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
