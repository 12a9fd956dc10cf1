#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "game/traffic/component_lookup.h"
#include "game/traffic/road_hazards.h"

#include <glm/glm.hpp>

namespace eng {
class Animator;
class NavAgent;
} // namespace eng

namespace game {

class Footpathian;

/// Keeps a pedestrian of the pool going between the pool's re-placements: it walks to the
/// destination the pool gave it, then on in the walkable direction nearest to the way it faces
/// (never straight back unless there is no other way, and not down onto a crossing while traffic is
/// near), now and then stopping for a moment; when a
/// "NavPath" marker has turned it, it sets off in the marker's direction; when the bus or a traffic
/// vehicle is about to run it over it hurries sideways out of the way; one that cannot and stays in
/// front of the standing bus for a few seconds leaves the town for the pool to put down again. Its animator
/// shows the walk (the passengers' controller: "isWalking", "isIdle" and the "MoveState" trigger).
class PedestrianWalker : public eng::Component {
public:
    /// How far ahead a new way is looked for, metres.
    float probeMetres = 12.0f;
    /// A way shorter than this is only taken when there is no longer one.
    float minWalkMetres = 4.0f;
    /// Speed when getting out of a vehicle's way, m/s.
    float runSpeed = 3.4f;
    /// Chance of a short stop when a walk ends.
    float pauseChance = 0.15f;
    /// Physics steps between two looks at the traffic (spread over the crowd).
    int hazardCheckSteps = 3;

    void onEnabled() override;
    void onPhysicsStep() override;

    bool dodging() const { return m_mode == Mode::Dodging; }
    bool walkingPose() const { return m_walkingPose; }

    static void describe(eng::TypeBuilder<PedestrianWalker>& t);

private:
    enum class Mode { Walking, Pausing, Dodging };

    bool bind();
    void lookAtTraffic(eng::NavAgent& agent);
    /// Leaves the town when it has been pressed against the standing bus for a moment; true then.
    bool leaveWhenPressedAgainstBus();
    /// Sets off in the walkable direction nearest to `desired`, avoiding `back` (unit, or zero).
    void chooseWay(eng::NavAgent& agent, glm::vec3 desired, glm::vec3 back);
    void showWalking(bool walking);
    bool stepsDown(const eng::NavAgent& agent, const glm::vec3& at, const glm::vec3& way, float length) const;

    CachedRef<eng::NavAgent> m_agent;
    CachedRef<Footpathian> m_footpathian;
    eng::Ref<eng::Animator> m_animator;
    CachedRef<RoadHazards> m_hazards;
    bool m_bound = false;
    Mode m_mode = Mode::Walking;
    int m_turnsSeen = 0;
    int m_step = 0;
    float m_walkSpeed = 0.0f;
    double m_pauseUntil = 0.0;
    double m_clearSince = -1.0;
    StandoffClock m_inBusWay;
    StandoffClock m_againstBus;
    glm::vec3 m_pressedAt{0.0f};
    glm::vec3 m_lastHeading{0.0f};
    bool m_walkingPose = false;
    bool m_poseKnown = false;
};

} // namespace game
