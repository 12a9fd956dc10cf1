#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/navigation/nav_system.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

class NavigationSystem;

/// Walks its object over the navmesh of one area, with the crowd's avoidance of other agents.
///
/// The component's enable flag is the agent's: while it is enabled on an active object the agent is
/// on the navmesh, if it could be placed. Placing happens inside the call that enables the component
/// or activates the object (and, for agents already enabled when a scene loads, right after the bake):
/// the agent goes to the navmesh point nearest to the object, searched within 5 m horizontally and
/// 150 m vertically, and the object is moved there at once. With no navmesh point in that box the
/// object stays where it is and isOnNavMesh() is false until the agent is enabled again. Disabling the
/// component or deactivating the object takes the agent off the navmesh and forgets its destination.
///
/// While on the navmesh, each physics step moves the object to the agent's position and turns it
/// about the vertical axis towards its direction of travel (at most angularSpeed degrees a second).
/// Moving the object by code by more than kWarpDistanceMeters between two steps warps the agent: it is
/// put onto the navmesh near the new spot (keeping its destination) and starts again from rest; smaller
/// nudges are overwritten by the agent's own movement. Speed changes take effect at the next step;
/// area, radius, height and acceleration when the agent is next placed.
class NavAgent : public Component {
public:
    /// Moves of the object by code shorter than this do not warp the agent.
    static constexpr float kWarpDistanceMeters = 0.1f;

    /// 0 sidewalk, 1 road: the navmesh the agent walks on.
    NavArea area = NavArea::Sidewalk;
    float speed = 3.5f;        ///< Top speed, m/s.
    float radius = 0.4f;       ///< m; should not be much wider than the navmesh was baked for.
    float height = 2.0f;       ///< m.
    float acceleration = 8.0f; ///< m/s².
    /// The agent stops once it is this close (horizontally) to its destination; distances under
    /// 5 cm count as 5 cm, since the crowd only ever approaches its target.
    float stoppingDistance = 0.0f;
    float angularSpeed = 360.0f; ///< Fastest turn towards the direction of travel, degrees/s.

    ~NavAgent() override;
    void onEnabled() override;
    void onDisabled() override;

    /// Sends the agent to the navmesh point nearest to `worldPoint` (within its search box). False,
    /// keeping the previous destination, when the agent is not on the navmesh or there is no navmesh
    /// point near the target.
    bool setDestination(const glm::vec3& worldPoint);
    /// The same, for scripts and timed calls.
    bool setDestinationXYZ(float x, float y, float z) { return setDestination({x, y, z}); }
    /// Brakes the agent to a stop and forgets its destination.
    void resetPath();
    /// Puts the agent onto the navmesh near `worldPoint` at once (keeping its destination); false,
    /// leaving the agent off the navmesh, when there is no navmesh point there.
    bool warp(const glm::vec3& worldPoint);

    /// How far the agent could walk straight towards `worldPoint` without leaving its navmesh (metres
    /// on the ground plane; the whole distance when the line stays on it). 0 when off the navmesh.
    float walkableDistance(const glm::vec3& worldPoint) const;

    /// True from a successful setDestination until the agent arrives (or is taken off the navmesh).
    bool hasPath() const { return m_hasPath; }
    /// Horizontal straight-line distance to the last destination (not the length of the path around
    /// obstacles), also after arrival; 0 without a destination.
    float remainingDistance() const;
    bool isOnNavMesh() const { return !m_id.isNull(); }
    /// True while the agent steers with less care, being far from the main camera (see
    /// NavigationSystem::kFullDetailMetres).
    bool isLowDetail() const { return m_lowDetail; }
    /// Current velocity in m/s; zero when off the navmesh.
    glm::vec3 velocity() const;
    /// The navmesh point the agent was last sent to (meaningful once setDestination succeeded).
    glm::vec3 destination() const { return m_destination; }

    static void describe(TypeBuilder<NavAgent>& t) {
        t.name("NavAgent").field("area", &NavAgent::area).field("speed", &NavAgent::speed);
        t.field("radius", &NavAgent::radius).field("height", &NavAgent::height);
        t.field("acceleration", &NavAgent::acceleration)
            .field("stoppingDistance", &NavAgent::stoppingDistance);
        t.field("angularSpeed", &NavAgent::angularSpeed);
        t.op("setDestination", &NavAgent::setDestinationXYZ).op("resetPath", &NavAgent::resetPath);
        t.op("hasPath", &NavAgent::hasPath).op("remainingDistance", &NavAgent::remainingDistance);
        t.op("isOnNavMesh", &NavAgent::isOnNavMesh).op("velocity", &NavAgent::velocityArray);
    }

private:
    friend class NavigationSystem;
    std::vector<float> velocityArray() const;
    NavAgentParams params() const;
    float arrivalDistance() const;

    NavigationSystem* m_system = nullptr;
    NavAgentId m_id;
    bool m_hasPath = false;
    bool m_hasDestination = false;
    glm::vec3 m_destination{0.0f};
    /// Where the last step (or placement) left the object, to notice moves made by code.
    glm::vec3 m_syncedPosition{0.0f};
    float m_appliedSpeed = 0.0f;
    /// Steering with less care, being far from the main camera (see NavigationSystem).
    bool m_lowDetail = false;
};

} // namespace eng
