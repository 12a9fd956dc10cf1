/*
 * Connects a component to the crowd simulation behind NavigationSystem. Enabling attaches the
 * agent and disabling detaches it; in between, calls are forwarded to the back end under the
 * agent's id. A null system or null id means the agent is not on a navmesh, so the methods check
 * for that before using the back end.
 */
#include "engine/navigation/nav_agent.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation_system.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float kMinArrivalDistance = 0.05f;

float positiveOr(float value, float fallback) {
    return std::isfinite(value) && value > 0.0f ? value : fallback;
}
} // namespace

NavAgent::~NavAgent() {
    if (m_system) {
        m_system->detach(*this);
    }
}

void NavAgent::onEnabled() {
    NavigationSystem* system = engine().findSystem<NavigationSystem>();
    if (!system) {
        // Shared by all agents, so the warning appears once per run and names only the first one
        // affected.
        static bool warned = false;
        if (!warned) {
            warned = true;
            logWarning("navigation: no navigation system is running; agents such as '{}' stay where they are",
                       gameObject().path());
        }
        return;
    }
    system->attach(*this);
}

void NavAgent::onDisabled() {
    if (m_system) {
        m_system->detach(*this);
    }
}

// Cleans up the editable fields for the crowd. A radius of 0 or less falls back to the default,
// whereas a negative speed becomes 0, since standing still is a valid speed.
NavAgentParams NavAgent::params() const {
    const NavAgentParams defaults;
    NavAgentParams p;
    p.radius = positiveOr(radius, defaults.radius);
    p.height = positiveOr(height, defaults.height);
    p.maxSpeed = std::isfinite(speed) ? std::max(speed, 0.0f) : defaults.maxSpeed;
    p.maxAcceleration = std::isfinite(acceleration) ? std::max(acceleration, 0.0f) : defaults.maxAcceleration;
    p.arrivalDistance = arrivalDistance();
    return p;
}

float NavAgent::arrivalDistance() const {
    return std::isfinite(stoppingDistance) ? std::max(stoppingDistance, kMinArrivalDistance)
                                           : kMinArrivalDistance;
}

bool NavAgent::setDestination(const glm::vec3& worldPoint) {
    if (!m_system || m_id.isNull()) {
        logWarning("navigation: agent '{}' is not on a navmesh; its destination was not set",
                   gameObject().path());
        return false;
    }
    NavSystem& nav = m_system->backEnd();
    // The point is snapped to the mesh first. Members change only after both calls succeed, which
    // is what keeps the previous destination on failure.
    const std::optional<glm::vec3> target = nav.findNearest(area, worldPoint, params().searchHalfExtents);
    if (!target || !nav.setDestination(m_id, *target)) {
        return false;
    }
    m_destination = *target;
    m_hasDestination = true;
    m_hasPath = true;
    m_system->applySpeed(*this);
    return true;
}

void NavAgent::resetPath() {
    m_hasPath = false;
    m_hasDestination = false;
    if (m_system && !m_id.isNull()) {
        // Called after the flags are cleared, as this is the only step here that brakes the agent.
        // m_destination keeps its old value.
        m_system->applySpeed(*this);
    }
}

// Needs only the system, not an id, so an agent that is off the navmesh can be put back on it.
bool NavAgent::warp(const glm::vec3& worldPoint) {
    if (!m_system) {
        return false;
    }
    return m_system->place(*this, worldPoint);
}

float NavAgent::walkableDistance(const glm::vec3& worldPoint) const {
    if (!m_system || m_id.isNull()) {
        return 0.0f;
    }
    const NavSystem& nav = m_system->backEnd();
    return nav.walkableDistance(area, nav.agentPosition(m_id).value_or(transform().position()), worldPoint);
}

float NavAgent::remainingDistance() const {
    if (!m_hasDestination) {
        return 0.0f;
    }
    glm::vec3 at = transform().position();
    if (m_system && !m_id.isNull()) {
        at = m_system->backEnd().agentPosition(m_id).value_or(at);
    }
    // Height is left out: offsets of 3 in x and 4 in z give 5, whatever y is.
    return glm::length(glm::vec2(m_destination.x - at.x, m_destination.z - at.z));
}

glm::vec3 NavAgent::velocity() const {
    return m_system && !m_id.isNull() ? m_system->backEnd().agentVelocity(m_id) : glm::vec3(0.0f);
}

// Registered as the "velocity" operation in describe().
std::vector<float> NavAgent::velocityArray() const {
    const glm::vec3 v = velocity();
    return {v.x, v.y, v.z};
}

} // namespace eng
