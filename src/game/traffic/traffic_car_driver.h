#pragma once
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/registry.h"
#include "game/traffic/traffic_lanes.h"

#include <vector>

namespace eng {
class NavAgent;
}

namespace game {

/// Drives a vehicle of the recycled pool on after the pool has put it down: it keeps to the right-hand
/// lane of the road it stands on (TrafficLanes of its pool, or of the scene), picks a way at each
/// junction, brakes while the bus, another traffic vehicle or a pedestrian is in its trigger zone,
/// and turns its wheels while it moves. Put down off the lanes it drives to its first child and
/// stands there. A vehicle kept waiting longer than `patienceSeconds` by anything but the bus drives
/// on, so a jam of traffic vehicles clears by itself.
class TrafficCarDriver : public eng::Component {
public:
    /// Top speed, m/s.
    float cruiseSpeed = 8.0f;
    /// How far ahead along its lane it steers to, metres.
    float lookAheadMetres = 14.0f;
    float patienceSeconds = 6.0f;
    /// The wheels, each with an Animator that turns it while the vehicle moves.
    std::vector<eng::ObjectRef> wheels;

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
        bool bus = false;
    };
    const TrafficLanes* lanes();
    void plan(eng::NavAgent& agent);
    void follow(eng::NavAgent& agent);
    void steerTo(eng::NavAgent& agent, const glm::vec3& target);
    void setWheels(bool turning);

    eng::Ref<TrafficLanes> m_lanes;
    bool m_lanesLooked = false;
    bool m_replan = true;
    LaneRef m_lane;
    glm::vec3 m_target{0.0f};
    bool m_hasTarget = false;
    std::vector<Blocker> m_blockers;
    double m_blockedSince = -1.0;
    bool m_wheelsTurning = true;
};

} // namespace game
