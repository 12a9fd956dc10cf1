#include "game/traffic/traffic_car_driver.h"

#include "engine/core/engine.h"
#include "engine/motion/animator.h"
#include "engine/navigation/nav_agent.h"
#include "engine/physics/collider.h"
#include "game/traffic/traffic_tags.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
/// A lane is left for the next one this close to its end.
constexpr float kLaneEndMetres = 2.5f;
/// A new target is sent to the agent only when it moved at least this far.
constexpr float kRetargetMetres = 2.0f;
/// Below this the wheels stand still.
constexpr float kRollingMps = 0.4f;
} // namespace

void TrafficCarDriver::onEnabled() {
    // Enabled again: the pool has just put the vehicle down somewhere new.
    m_replan = true;
    m_blockers.clear();
    m_blockedSince = -1.0;
    m_hasTarget = false;
}

const TrafficLanes* TrafficCarDriver::lanes() {
    if (!m_lanesLooked) {
        m_lanesLooked = true;
        eng::Transform* parent = transform().parent();
        TrafficLanes* found = parent ? parent->gameObject().getComponent<TrafficLanes>() : nullptr;
        m_lanes = found ? found : engine().findObjectOfType<TrafficLanes>();
    }
    return m_lanes.get();
}

void TrafficCarDriver::onPhysicsStep() {
    auto* agent = getComponent<eng::NavAgent>();
    if (!agent || !agent->isOnNavMesh()) {
        return;
    }
    if (m_replan) {
        m_replan = false;
        plan(*agent);
    }
    follow(*agent);

    bool waitForBus = false;
    for (const Blocker& b : m_blockers) {
        waitForBus = waitForBus || b.bus;
    }
    const double now = engine().time().time();
    if (m_blockers.empty()) {
        m_blockedSince = -1.0;
    } else if (m_blockedSince < 0.0) {
        m_blockedSince = now;
    }
    const bool patient = m_blockedSince >= 0.0 && (waitForBus || now - m_blockedSince < patienceSeconds);
    agent->speed = patient ? 0.0f : cruiseSpeed;
    setWheels(glm::length(agent->velocity()) > kRollingMps);
}

void TrafficCarDriver::plan(eng::NavAgent& agent) {
    const TrafficLanes* l = lanes();
    if (!l) {
        m_lane = {};
        return; // without lanes the pool's own destination (its first child) stands
    }
    const glm::vec3 at = transform().position(), heading = transform().forward();
    m_lane = l->laneAt(at, heading);
    if (m_lane.valid()) {
        // Face the lane at once: the vehicle has only just appeared here.
        const glm::vec3 d = l->direction(m_lane);
        transform().setRotation(glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f)));
    } else {
        // Put down in a junction: on to the nearest lane that goes its way.
        m_lane = l->nearestLane(at, heading);
    }
}

void TrafficCarDriver::follow(eng::NavAgent& agent) {
    const TrafficLanes* l = lanes();
    if (!l || !m_lane.valid()) {
        return;
    }
    const glm::vec3 at = transform().position();
    if (l->along(m_lane, at) > l->length(m_lane) - kLaneEndMetres) {
        const std::vector<LaneRef>& exits = l->exits(m_lane);
        if (exits.empty()) {
            m_lane.direction = -m_lane.direction; // a dead end: turn round
        } else {
            m_lane =
                exits[static_cast<size_t>(engine().random().intRange(0, static_cast<int>(exits.size()) - 1))];
        }
    }
    const float ahead = std::clamp(l->along(m_lane, at), 0.0f, l->length(m_lane)) + lookAheadMetres;
    steerTo(agent, l->point(m_lane, std::min(ahead, l->length(m_lane))));
}

void TrafficCarDriver::steerTo(eng::NavAgent& agent, const glm::vec3& target) {
    if (m_hasTarget && glm::distance(target, m_target) < kRetargetMetres && agent.hasPath()) {
        return;
    }
    if (agent.setDestination(target)) {
        m_target = target;
        m_hasTarget = true;
    }
}

void TrafficCarDriver::setWheels(bool turning) {
    if (turning == m_wheelsTurning) {
        return;
    }
    m_wheelsTurning = turning;
    for (const eng::ObjectRef& wheel : wheels) {
        if (eng::GameObject* w = wheel.get()) {
            if (auto* animator = w->getComponent<eng::Animator>()) {
                animator->setEnabled(turning);
            }
        }
    }
}

void TrafficCarDriver::onTriggerEnter(eng::Collider& other) {
    // Reports whose other side is a trigger are about this vehicle's body in somebody else's zone.
    if (other.isTrigger) {
        return;
    }
    const eng::GameObject& o = other.gameObject();
    const bool bus = o.compareTag(TrafficTags::kPlayerVehicle);
    if (bus || o.compareTag(TrafficTags::kVehicleTraffic) || o.compareTag(TrafficTags::kPedestrian)) {
        m_blockers.push_back({other.handle(), bus});
    }
}

void TrafficCarDriver::onTriggerExit(eng::Collider& other) {
    const eng::Handle h = other.handle();
    std::erase_if(m_blockers, [&](const Blocker& b) { return b.collider == h; });
}

void TrafficCarDriver::describe(eng::TypeBuilder<TrafficCarDriver>& t) {
    t.name("TrafficCarDriver").field("cruiseSpeed", &TrafficCarDriver::cruiseSpeed);
    t.field("lookAheadMetres", &TrafficCarDriver::lookAheadMetres);
    t.field("patienceSeconds", &TrafficCarDriver::patienceSeconds).field("wheels", &TrafficCarDriver::wheels);
    t.op("blocked", &TrafficCarDriver::blocked).op("onLane", &TrafficCarDriver::onLane);
}

} // namespace game
