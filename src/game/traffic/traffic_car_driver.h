#pragma once
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/registry.h"
#include "game/traffic/component_lookup.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_lanes.h"

#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace eng {
class BoxCollider;
class NavAgent;
} // namespace eng

namespace game {

/// Drives a vehicle of the recycled pool on after the pool has put it down: it keeps to the right-hand
/// lane of the road it stands on (TrafficLanes of its pool, or of the scene), picks a way at each
/// junction, brakes while the bus, another traffic vehicle or a pedestrian is in its trigger zone,
/// and turns its wheels as it rolls. Put down off the lanes it drives to its first child and
/// stands there. Whatever its zone sees, it never drives its hull into the bus or another vehicle's
/// (RoadHazards). A vehicle kept waiting longer than `patienceSeconds` by anything but the bus drives
/// on, so a jam of traffic vehicles clears by itself; one kept waiting by the bus without simply queuing
/// behind it (nose to nose, or across its way) turns round, and one that stays in front of the standing
/// bus for a few seconds leaves the road for the pool to put down again. It gives way to the bus: while the
/// bus's way over the next moments crosses the road ahead, it waits.
class TrafficCarDriver : public eng::Component {
public:
    /// Top speed, m/s.
    float cruiseSpeed = 8.0f;
    /// How far ahead along its lane it steers to, metres.
    float lookAheadMetres = 14.0f;
    float patienceSeconds = 6.0f;
    /// From the vehicle's origin to its front bumper, metres.
    float frontMetres = 2.2f;
    /// The wheels, turned about their axle (local X) with the distance the vehicle rolls.
    std::vector<eng::ObjectRef> wheels;
    /// Radius of the wheels, metres.
    float wheelRadius = 0.33f;

    void onEnabled() override;
    void onPhysicsStep() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    /// Something it brakes for is in its zone.
    bool blocked() const { return !m_blockers.empty(); }
    bool onLane() const { return m_lane.valid(); }

    static void describe(eng::TypeBuilder<TrafficCarDriver>& t);

private:
    struct Blocker {
        eng::Handle collider;
        eng::ObjectRef object;
        bool bus = false;
        float reach = 0.0f; ///< how far the collider reaches from its object towards this vehicle
    };
    float allowedSpeed();
    bool queuesBehindTheBus() const;
    /// Has it stood in front of the standing bus for long (so that it holds the bus up)?
    bool holdsUpTheBus();
    bool busComing();
    void turnRound();
    void faceLane(const TrafficLanes& lanes);
    float reachAlong(const eng::Collider& other) const;
    const TrafficLanes* lanes();
    void plan(eng::NavAgent& agent);
    void follow(eng::NavAgent& agent);
    void steerTo(eng::NavAgent& agent, const glm::vec3& target);
    void rollWheels(float forwardMps, float dtSeconds);

    /// Along the ground, the way it is driving: towards its target.
    glm::vec3 travelDirection() const;
    /// Would the vehicle run into the bus or another vehicle if it moved on now?
    const RoadHazards::Hazard* aboutToHit(float speedMps);

    CachedComponent<eng::NavAgent> m_agent;
    CachedComponent<eng::BoxCollider> m_hullBox;
    CachedRef<TrafficLanes> m_lanes;
    CachedRef<RoadHazards> m_hazards;
    eng::ObjectRef m_hull;
    bool m_lanesLooked = false;
    bool m_replan = true;
    LaneRef m_lane;
    glm::vec3 m_target{0.0f};
    bool m_hasTarget = false;
    std::vector<Blocker> m_blockers;
    double m_blockedSince = -1.0;
    double m_touchingSince = -1.0;
    double m_turnedAt = -1.0;
    StandoffClock m_inBusWay;
    bool m_wheelsBound = false;
    float m_wheelAngle = 0.0f;
    std::vector<glm::quat> m_wheelRest;
};

} // namespace game
