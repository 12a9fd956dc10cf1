#include "game/traffic/pedestrian_walker.h"

#include "engine/core/engine.h"
#include "engine/motion/animator.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/navigation_system.h"
#include "game/traffic/footpathian.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_recycler.h"

#include <cmath>

namespace game {

namespace {
/// Turns tried from the wanted heading, degrees, nearest first.
constexpr float kTurns[] = {0, 20, -20, 45, -45, 70, -70, 90, -90, 120, -120, 150, -150, 180};
/// Ways within this of straight back count as going back.
constexpr float kBackDegrees = 50.0f;
/// Faster than this the walk pose shows.
constexpr float kWalkingMps = 0.25f;
/// Out of every vehicle's way this long, a pedestrian walks on.
constexpr double kSafeSeconds = 0.4;
/// About how far a pedestrian's body reaches from its middle, metres.
constexpr float kBodyRadiusMetres = 0.3f;
/// A pedestrian stops for a moment only this far from any vehicle, metres.
constexpr float kQuietMetres = 15.0f;
/// While traffic is this near a pedestrian does not step down onto a crossing, metres; it walks
/// up to the kerb at most (a way this long), found by looking along the way every probe's length
/// for a drop of the navmesh.
constexpr float kKerbWaitMetres = 35.0f;
constexpr float kKerbStopMetres = 1.0f;
constexpr float kKerbProbeMetres = 1.5f;
constexpr float kKerbDropMetres = 0.08f;
/// Somebody who has stayed this long right in front of the standing bus (this far from its nose),
/// hemmed in or caught between traffic, is taken out of the town for the pool to put down again:
/// nobody holds the bus up.
constexpr double kInBusWaySeconds = 4.0;
constexpr float kBusWayMetres = 7.0f;
/// Somebody pressed this close against the standing bus's side for this long without getting this far
/// (wedged between the bus and a wall or walking into it, holding it up) leaves the town the same way.
constexpr float kPressedMetres = 0.7f;
constexpr double kPressedSeconds = 1.5;
constexpr float kPressedMovesMetres = 0.5f;
/// Going out of a vehicle's way on its far side means crossing its path: about its width more.
constexpr float kAcrossMetres = 3.0f;

glm::vec3 flat(glm::vec3 v) {
    v.y = 0.0f;
    const float length = glm::length(v);
    return length > 1e-4f ? v / length : glm::vec3(0.0f);
}

glm::vec3 turned(const glm::vec3& d, float degrees) {
    const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
    return {d.x * c + d.z * s, 0.0f, -d.x * s + d.z * c};
}
} // namespace

void PedestrianWalker::onEnabled() {
    // Enabled again: the pool has put the pedestrian down with a destination of its own.
    m_mode = Mode::Walking;
    m_clearSince = -1.0;
    m_inBusWay.reset();
    m_againstBus.reset();
    m_lastHeading = glm::vec3(0.0f);
    if (auto* agent = m_agent.get(engine()); agent && m_walkSpeed > 0.0f) {
        agent->speed = m_walkSpeed;
    }
}

bool PedestrianWalker::bind() {
    if (!m_bound) {
        m_bound = true;
        m_agent = getComponent<eng::NavAgent>();
        m_footpathian = getComponent<Footpathian>();
        m_animator = getComponent<eng::Animator>();
        eng::Transform* parent = transform().parent();
        RoadHazards* hazards = parent ? parent->gameObject().getComponent<RoadHazards>() : nullptr;
        m_hazards = hazards ? hazards : engine().findObjectOfType<RoadHazards>();
        if (auto* agent = m_agent.get(engine())) {
            m_walkSpeed = agent->speed;
        }
        // The spread of the crowd's looks at the traffic.
        m_step = static_cast<int>(gameObject().handle().index);
    }
    return m_agent.get(engine()) != nullptr;
}

void PedestrianWalker::onPhysicsStep() {
    if (!bind()) {
        return;
    }
    eng::NavAgent& agent = *m_agent.get(engine());
    if (!agent.isOnNavMesh()) {
        // Off the navmesh (pushed off it by a vehicle) nobody walks; pressed against the standing
        // bus there, the pedestrian still leaves its way.
        leaveWhenPressedAgainstBus();
        return;
    }
    const glm::vec3 agentVelocity = agent.velocity();
    const glm::vec3 velocity = flat(agentVelocity);
    if (velocity != glm::vec3(0.0f)) {
        m_lastHeading = velocity;
    }
    showWalking(glm::length(agentVelocity) > kWalkingMps);
    if (hazardCheckSteps <= 1 || ++m_step % hazardCheckSteps == 0) {
        lookAtTraffic(agent);
    }
    if (m_mode == Mode::Dodging) {
        return;
    }
    const double now = engine().time().time();
    if (const Footpathian* f = m_footpathian.get(engine()); f && f->turnCount() != m_turnsSeen) {
        // A marker has just turned it: off in the marker's direction, but not back where it came from.
        m_turnsSeen = f->turnCount();
        m_mode = Mode::Walking;
        chooseWay(agent, flat(transform().forward()), -m_lastHeading);
        return;
    }
    if (m_mode == Mode::Pausing) {
        if (now >= m_pauseUntil) {
            m_mode = Mode::Walking;
            chooseWay(agent, flat(transform().forward()), glm::vec3(0.0f));
        }
        return;
    }
    if (!agent.hasPath()) {
        // A short stop now and then, but never where traffic comes by.
        RoadHazards* hazards = m_hazards.get(engine());
        const bool quiet = !hazards || !hazards->near(transform().position(), kQuietMetres);
        if (quiet && engine().random().floatRange(0.0, 1.0) < pauseChance) {
            m_mode = Mode::Pausing;
            m_pauseUntil = now + engine().random().floatRange(1.5, 4.0);
            return;
        }
        chooseWay(agent, flat(transform().forward()), glm::vec3(0.0f));
    }
}

void PedestrianWalker::lookAtTraffic(eng::NavAgent& agent) {
    RoadHazards* hazards = m_hazards.get(engine());
    if (!hazards) {
        return;
    }
    const glm::vec3 at = transform().position();
    const double now = engine().time().time();
    // Caught against a vehicle's side (it turned into them, or came on too slowly to be seen as
    // coming): they are out of the way at once rather than holding the vehicle up.
    if (const auto out = hazards->pushedOut(at, kBodyRadiusMetres)) {
        agent.warp(*out);
    }
    RoadHazards::Hazard self;
    self.position = at;
    self.halfLength = self.halfWidth = kBodyRadiusMetres;
    // In front of the standing bus nobody stays: out of its way sideways, and when that fails for a
    // few seconds, out of the town.
    const auto outOfBusWay = hazards->outOfStandingBusWay(self, kBusWayMetres);
    if (leaveWhenPressedAgainstBus()) {
        return;
    }
    if (m_inBusWay.holds(outOfBusWay.has_value(), now, kInBusWaySeconds)) {
        m_inBusWay.reset();
        TrafficRecycler::setAside(gameObject());
        return;
    }
    if (const auto escape = outOfBusWay ? outOfBusWay : hazards->escapeFor(transform().position())) {
        m_clearSince = -1.0;
        // The way out, or the other side when that way is not walkable.
        glm::vec3 way = escape->direction * escape->metres;
        if (agent.walkableDistance(at + way) < 0.6f * escape->metres) {
            const glm::vec3 other = -escape->direction * (escape->metres + kAcrossMetres);
            if (agent.walkableDistance(at + other) > agent.walkableDistance(at + way)) {
                way = other;
            }
        }
        if (m_mode != Mode::Dodging || !agent.hasPath()) {
            agent.speed = runSpeed;
            agent.setDestination(at + way);
        }
        m_mode = Mode::Dodging;
        return;
    }
    if (m_mode == Mode::Dodging) {
        if (m_clearSince < 0.0) {
            m_clearSince = now;
        } else if (now - m_clearSince >= kSafeSeconds) {
            m_mode = Mode::Walking;
            agent.speed = m_walkSpeed;
            chooseWay(agent, flat(transform().forward()), glm::vec3(0.0f));
        }
    }
}

bool PedestrianWalker::leaveWhenPressedAgainstBus() {
    RoadHazards* hazards = m_hazards.get(engine());
    const glm::vec3 at = transform().position();
    // Pressed there and not getting anywhere (somebody walking past the bus's side moves on).
    bool pressed = hazards && hazards->againstStandingBus(at, kBodyRadiusMetres + kPressedMetres);
    if (pressed && m_againstBus.since < 0.0) {
        m_pressedAt = at;
    }
    pressed = pressed && glm::distance(at, m_pressedAt) < kPressedMovesMetres;
    if (!m_againstBus.holds(pressed, engine().time().time(), kPressedSeconds)) {
        return false;
    }
    m_againstBus.reset();
    TrafficRecycler::setAside(gameObject());
    return true;
}

void PedestrianWalker::chooseWay(eng::NavAgent& agent, glm::vec3 desired, glm::vec3 back) {
    if (desired == glm::vec3(0.0f)) {
        desired = glm::vec3(0.0f, 0.0f, 1.0f);
    }
    const glm::vec3 at = transform().position();
    const float backCos = std::cos(glm::radians(kBackDegrees));
    // Nobody steps off the kerb (down to a crossing) while traffic is near.
    RoadHazards* hazards = m_hazards.get(engine());
    const bool traffic = hazards && hazards->near(at, kKerbWaitMetres);
    glm::vec3 bestWay(0.0f);
    float bestLength = 0.0f;
    for (float turn : kTurns) {
        const glm::vec3 d = turned(desired, turn);
        const bool goingBack = back != glm::vec3(0.0f) && glm::dot(d, back) > backCos;
        float length = std::min(agent.walkableDistance(at + d * probeMetres), probeMetres);
        if (traffic && length > 0.0f && stepsDown(agent, at, d, length)) {
            length = std::min(length, kKerbStopMetres);
        }
        if (!goingBack && length >= minWalkMetres) {
            bestWay = d * length;
            break;
        }
        if (length > bestLength) {
            bestLength = length;
            bestWay = d * length;
        }
    }
    const float length = glm::length(bestWay);
    if (length < 0.8f) {
        return; // hemmed in: wait for the next look
    }
    agent.setDestination(at + bestWay * ((length - 0.5f) / length));
}

bool PedestrianWalker::stepsDown(const eng::NavAgent& agent, const glm::vec3& at, const glm::vec3& way,
                                 float length) const {
    // The way leads down to the road's level (a crossing) when the navmesh drops along it.
    const eng::NavigationSystem* nav = engine().findSystem<eng::NavigationSystem>();
    if (!nav) {
        return false;
    }
    for (float d = kKerbProbeMetres; d <= length; d += kKerbProbeMetres) {
        const auto p = nav->backEnd().findNearest(agent.area, at + way * d, glm::vec3(0.3f, 1.0f, 0.3f));
        if (p && p->y < at.y - kKerbDropMetres) {
            return true;
        }
    }
    return false;
}

void PedestrianWalker::showWalking(bool walking) {
    if (m_poseKnown && walking == m_walkingPose) {
        return;
    }
    m_poseKnown = true;
    m_walkingPose = walking;
    if (eng::Animator* a = m_animator.get()) {
        a->setBool("isWalking", walking);
        a->setBool("isIdle", !walking);
        a->setTrigger("MoveState");
    }
}

void PedestrianWalker::describe(eng::TypeBuilder<PedestrianWalker>& t) {
    t.name("PedestrianWalker").field("probeMetres", &PedestrianWalker::probeMetres);
    t.field("minWalkMetres", &PedestrianWalker::minWalkMetres).field("runSpeed", &PedestrianWalker::runSpeed);
    t.field("pauseChance", &PedestrianWalker::pauseChance);
    t.field("hazardCheckSteps", &PedestrianWalker::hazardCheckSteps);
    t.op("dodging", &PedestrianWalker::dodging).op("walkingPose", &PedestrianWalker::walkingPose);
}

} // namespace game
