#include "game/traffic/traffic_car_driver.h"

#include "engine/core/engine.h"
#include "engine/motion/animator.h"
#include "engine/navigation/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/traffic_recycler.h"
#include "game/traffic/traffic_tags.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace game {

namespace {
/// A lane is left for the next one this close to its end.
constexpr float kLaneEndMetres = 2.5f;
/// A new target is sent to the agent only when it moved at least this far.
constexpr float kRetargetMetres = 2.0f;
/// Braking planned for what is in the zone, m/s², and the gap left to it, metres.
constexpr float kBrakingMps2 = 4.0f;
constexpr float kStandingGapMetres = 2.0f;
/// Kept waiting this long by the bus without queuing behind it, a vehicle turns round.
constexpr double kGiveWaySeconds = 4.0;
/// A vehicle that has turned round does not turn again this soon.
constexpr double kTurnAgainSeconds = 12.0;
/// Headings closer than this (cosine) are the same way.
constexpr float kSameWayCos = 0.7f;
/// How far ahead the hull is checked against the bus and the other vehicles: this many seconds of
/// its speed, at least the minimum, with a margin round it.
constexpr float kProbeSeconds = 0.6f;
constexpr float kProbeMinMetres = 1.0f;
constexpr float kProbeMarginMetres = 0.3f;
constexpr float kProbeSideMetres = 0.5f;
/// A vehicle waits while the bus's way over the next moments crosses the road it would cover in
/// this many seconds.
constexpr float kYieldSeconds = 1.2f;
/// A vehicle that has stood this long in front of the standing bus (this far from its nose), whatever
/// kept it there, leaves the road for the pool to put down again: traffic yields to the bus.
constexpr double kInBusWaySeconds = 4.0;
constexpr float kBusWayMetres = 12.0f;
/// Or has stood this long with the standing bus across its way (or facing it) this close ahead.
constexpr float kOwnWayMetres = 4.0f;
/// Slower than this a vehicle stands, m/s.
constexpr float kStandingMps = 0.5f;
} // namespace

void TrafficCarDriver::onEnabled() {
    // Enabled again: the pool has just put the vehicle down somewhere new.
    m_replan = true;
    m_blockers.clear();
    m_blockedSince = -1.0;
    m_touchingSince = -1.0;
    m_turnedAt = -1.0;
    m_inBusWay.reset();
    m_hasTarget = false;
}

const TrafficLanes* TrafficCarDriver::lanes() {
    if (!m_lanesLooked) {
        m_lanesLooked = true;
        eng::Transform* parent = transform().parent();
        TrafficLanes* found = parent ? parent->gameObject().getComponent<TrafficLanes>() : nullptr;
        m_lanes = found ? found : engine().findObjectOfType<TrafficLanes>();
        RoadHazards* hazards = parent ? parent->gameObject().getComponent<RoadHazards>() : nullptr;
        m_hazards = hazards ? hazards : engine().findObjectOfType<RoadHazards>();
        // The vehicle's own hull, which the hazards list too.
        for (eng::GameObject* o : engine().findAllWithTag(TrafficTags::kVehicleTraffic)) {
            if (o->transform().isChildOf(&transform())) {
                m_hull = o;
            }
        }
    }
    return m_lanes.get(engine());
}

glm::vec3 TrafficCarDriver::travelDirection() const {
    // Towards its target (behind it, just after turning round), else the way it faces.
    glm::vec3 f = m_hasTarget ? m_target - transform().position() : transform().forward();
    f.y = 0.0f;
    return glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0, 0, 1);
}

const RoadHazards::Hazard* TrafficCarDriver::aboutToHit(float speedMps) {
    RoadHazards* hazards = m_hazards.get(engine());
    eng::GameObject* hull = m_hull.get();
    const auto* box = hull ? m_hullBox.of(*hull) : nullptr;
    if (!hazards || !box) {
        return nullptr;
    }
    // The stretch of road it sweeps over in a moment, with room at the sides so that it does not
    // graze the bus's corner.
    RoadHazards::Hazard footprint;
    footprint.forward = travelDirection();
    footprint.position = hull->transform().transformPoint(box->center);
    footprint.halfWidth = 0.5f * box->size.x;
    footprint.halfLength = 0.5f * box->size.z;
    const float ahead = std::max(kProbeMinMetres, speedMps * kProbeSeconds);
    const RoadHazards::Hazard probe = RoadHazards::sweptAhead(footprint, ahead, kProbeSideMetres);
    return hazards->overlapping(probe, kProbeMarginMetres, hull->handle());
}

bool TrafficCarDriver::holdsUpTheBus() {
    RoadHazards* hazards = m_hazards.get(engine());
    eng::GameObject* hull = m_hull.get();
    const auto* box = hull ? m_hullBox.of(*hull) : nullptr;
    if (!hazards || !box) {
        return false;
    }
    const double now = engine().time().time();
    if (glm::length(m_agent.of(gameObject())->velocity()) >= kStandingMps) {
        // Moving, it holds nobody up. The hazards are still surveyed now, the moment they would be
        // looked at, so that the survey sees the traffic as it stands at this point of the step.
        hazards->hazards();
        return m_inBusWay.holds(false, now, kInBusWaySeconds);
    }
    RoadHazards::Hazard footprint;
    glm::vec3 f = hull->transform().forward();
    f.y = 0.0f;
    footprint.forward = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0, 0, 1);
    footprint.position = hull->transform().transformPoint(box->center);
    footprint.halfWidth = 0.5f * box->size.x;
    footprint.halfLength = 0.5f * box->size.z;
    return m_inBusWay.holds(hazards->holdsUpStandingBus(footprint, kBusWayMetres, kOwnWayMetres), now,
                            kInBusWaySeconds);
}

void TrafficCarDriver::onPhysicsStep() {
    auto* agent = m_agent.of(gameObject());
    if (!agent || !agent->isOnNavMesh()) {
        return;
    }
    if (m_replan) {
        m_replan = false;
        plan(*agent);
    }
    if (holdsUpTheBus()) {
        TrafficRecycler::setAside(gameObject());
        return;
    }
    follow(*agent);

    float speed = allowedSpeed();
    if (speed > 0.0f) {
        const double now = engine().time().time();
        if (const RoadHazards::Hazard* hit = aboutToHit(glm::length(agent->velocity()))) {
            // Right against the bus (or, for a while, another vehicle): stand; kept there by the
            // bus, turn round.
            if (m_touchingSince < 0.0) {
                m_touchingSince = now;
            }
            if (hit->bus) {
                // Never into the bus, not even on the step it turns round (or may not turn yet).
                if (now - m_touchingSince >= kGiveWaySeconds) {
                    turnRound();
                }
                speed = 0.0f;
            } else if (now - m_touchingSince < patienceSeconds) {
                speed = 0.0f;
            }
        } else {
            m_touchingSince = -1.0;
            if (busComing()) {
                speed = 0.0f; // the bus is about to come by here: let it pass
            }
        }
    }
    agent->speed = speed;
    rollWheels(glm::dot(agent->velocity(), transform().forward()),
               static_cast<float>(engine().time().fixedDeltaTime()));
}

float TrafficCarDriver::allowedSpeed() {
    std::erase_if(m_blockers, [](const Blocker& b) { return !b.object; });
    const double now = engine().time().time();
    if (m_blockers.empty()) {
        m_blockedSince = -1.0;
        return cruiseSpeed;
    }
    if (m_blockedSince < 0.0) {
        m_blockedSince = now;
    }
    bool waitForBus = false;
    float gap = 1e9f;
    const glm::vec3 at = transform().position(), way = travelDirection();
    for (const Blocker& b : m_blockers) {
        const float along = glm::dot(b.object->transform().position() - at, way);
        if (along < 0.0f) {
            continue; // behind its middle (it has just turned round, say): not in its way
        }
        waitForBus = waitForBus || b.bus;
        gap = std::min(gap, along - b.reach - frontMetres);
    }
    if (gap == 1e9f) {
        return cruiseSpeed;
    }
    if (!waitForBus && now - m_blockedSince >= patienceSeconds) {
        return cruiseSpeed;
    }
    if (waitForBus && now - m_blockedSince >= kGiveWaySeconds && !queuesBehindTheBus()) {
        // In the bus's way rather than behind it (nose to nose, or across its path): turn round
        // into the other lane and make room.
        turnRound();
        return cruiseSpeed;
    }
    // Slow enough to stand a little short of the nearest one.
    return std::min(cruiseSpeed, std::sqrt(2.0f * kBrakingMps2 * std::max(0.0f, gap - kStandingGapMetres)));
}

void TrafficCarDriver::plan(eng::NavAgent& agent) {
    const TrafficLanes* l = lanes();
    if (!l) {
        m_lane = {};
        return; // without lanes the pool's own destination (its first child) stands
    }
    const glm::vec3 at = transform().position(), heading = transform().forward();
    // On a segment, the lane of the half it stands in; in a junction the nearest lane.
    m_lane = l->laneAt(at, heading);
    if (!m_lane.valid()) {
        m_lane = l->nearestLane(at, heading);
    }
    if (m_lane.valid()) {
        // Face the lane at once: the vehicle has only just appeared here.
        faceLane(*l);
    }
}

void TrafficCarDriver::faceLane(const TrafficLanes& l) {
    const glm::vec3 d = l.direction(m_lane);
    transform().setRotation(glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0.0f, 1.0f, 0.0f)));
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

void TrafficCarDriver::rollWheels(float forwardMps, float dtSeconds) {
    if (!m_wheelsBound) {
        // The wheels turn with the distance rolled, so their animators (for vehicles that only turn
        // wheels on and off) stand aside.
        m_wheelsBound = true;
        for (const eng::ObjectRef& wheel : wheels) {
            if (eng::GameObject* w = wheel.get()) {
                if (auto* animator = w->getComponent<eng::Animator>()) {
                    animator->setEnabled(false);
                }
                m_wheelRest.push_back(w->transform().localRotation());
            } else {
                m_wheelRest.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
            }
        }
    }
    if (forwardMps == 0.0f || wheelRadius <= 0.0f) {
        return;
    }
    m_wheelAngle = std::fmod(m_wheelAngle + forwardMps * dtSeconds / wheelRadius, glm::two_pi<float>());
    if (!engine().presented()) {
        return; // nobody sees the wheels turn
    }
    const glm::quat roll = glm::angleAxis(m_wheelAngle, glm::vec3(1.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < wheels.size(); ++i) {
        if (eng::GameObject* w = wheels[i].get()) {
            w->transform().setLocalRotation(m_wheelRest[i] * roll);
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
        m_blockers.push_back({other.handle(), eng::ObjectRef(&o), bus, reachAlong(other)});
    }
}

void TrafficCarDriver::turnRound() {
    // Once round, it keeps going that way for a while rather than turning back at the next wait.
    const double now = engine().time().time();
    if (m_turnedAt >= 0.0 && now - m_turnedAt < kTurnAgainSeconds) {
        return;
    }
    m_turnedAt = now;
    m_lane.direction = -m_lane.direction;
    m_hasTarget = false;
    m_blockers.clear();
    m_blockedSince = -1.0;
    m_touchingSince = -1.0;
}

bool TrafficCarDriver::busComing() {
    RoadHazards* hazards = m_hazards.get(engine());
    eng::GameObject* hull = m_hull.get();
    const auto* box = hull ? m_hullBox.of(*hull) : nullptr;
    if (!hazards || !box) {
        return false;
    }
    // The road it would cover in the next moments at its cruising speed.
    RoadHazards::Hazard probe;
    glm::vec3 f = transform().forward();
    f.y = 0.0f;
    probe.forward = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec3(0, 0, 1);
    const float ahead = cruiseSpeed * kYieldSeconds;
    probe.halfWidth = 0.5f * box->size.x;
    probe.halfLength = 0.5f * ahead;
    probe.position =
        hull->transform().transformPoint(box->center) + probe.forward * (0.5f * box->size.z + 0.5f * ahead);
    return hazards->busSweepsOver(probe, kProbeMarginMetres);
}

bool TrafficCarDriver::queuesBehindTheBus() const {
    // Behind the bus and going its way: the bus drives on by itself.
    for (const Blocker& b : m_blockers) {
        if (b.bus && glm::dot(b.object->transform().forward(), transform().forward()) < kSameWayCos) {
            return false;
        }
    }
    return true;
}

float TrafficCarDriver::reachAlong(const eng::Collider& other) const {
    // How far the collider reaches from its object's origin towards this vehicle, roughly.
    if (const auto* box = dynamic_cast<const eng::BoxCollider*>(&other)) {
        const eng::Transform& t = other.transform();
        const glm::vec3 f = transform().forward();
        const glm::vec3 half = 0.5f * box->size * glm::abs(t.localScale());
        return std::fabs(glm::dot(t.right(), f)) * half.x + std::fabs(glm::dot(t.forward(), f)) * half.z;
    }
    if (const auto* capsule = dynamic_cast<const eng::CapsuleCollider*>(&other)) {
        return capsule->radius;
    }
    return 0.5f;
}

void TrafficCarDriver::onTriggerExit(eng::Collider& other) {
    const eng::Handle h = other.handle();
    std::erase_if(m_blockers, [&](const Blocker& b) { return b.collider == h; });
}

void TrafficCarDriver::describe(eng::TypeBuilder<TrafficCarDriver>& t) {
    t.name("TrafficCarDriver").field("cruiseSpeed", &TrafficCarDriver::cruiseSpeed);
    t.field("lookAheadMetres", &TrafficCarDriver::lookAheadMetres);
    t.field("patienceSeconds", &TrafficCarDriver::patienceSeconds).field("wheels", &TrafficCarDriver::wheels);
    t.field("frontMetres", &TrafficCarDriver::frontMetres)
        .field("wheelRadius", &TrafficCarDriver::wheelRadius);
    t.op("blocked", &TrafficCarDriver::blocked).op("onLane", &TrafficCarDriver::onLane);
}

} // namespace game
