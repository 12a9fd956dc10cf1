#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace eng {
class NavAgent;
}

namespace game {

/// The cycle shared by the pedestrian and the vehicle pools: the direct children of this object are
/// the pool; an endless routine visits them pass after pass and puts every one that is farther than
/// distanceBWFootPathTrafficAndVehicle from the player's bus down again at a random spot near the
/// bus, where its navigation agent lifts it onto the navmesh. After every frame each child drifts a
/// little along its own axes. Subclasses say what a pass reads first and how a child that landed on
/// the navmesh is set going.
class TrafficRecycler : public eng::Component {
public:
    /// The player's bus.
    eng::ObjectRef currentVehicle;
    /// Pause between two passes, seconds.
    float DelayForFootPathTraffic = 5.0f;
    /// A child farther than this from the bus is re-placed; also bounds the placement offsets.
    float distanceBWFootPathTrafficAndVehicle = 20.0f;
    /// The pause between passes, fixed from DelayForFootPathTraffic when the component starts.
    double footPathDelay = 0.0;
    /// The wait after each re-placed child, seconds.
    double tempDelay = 0.15;

    /// Height at which a re-placed child is put down before its agent lifts it.
    static constexpr float kDropHeight = -100.0f;
    /// Drift of every child per second of frame time, along its own axes.
    static constexpr float kDriftPerSecond = 0.5f;

    void onStart() override;
    void onLateUpdate() override;

    /// One pass over the pool followed by the pause; the component runs it again and again.
    eng::Routine ManageFootPathTraffic();

    /// Takes a pool member out of the town at once: it waits out of sight below the town, inactive,
    /// until a pass puts it down near the bus again (it is then far from the bus).
    static void setAside(eng::GameObject& child);

    /// Re-placements done since the start (for the console and tests).
    int replacedCount() const { return m_replaced; }
    /// Passes begun since the start.
    int passCount() const { return m_passes; }

    static void describe(eng::TypeBuilder<TrafficRecycler>& t);

protected:
    /// Called once at the start of each pass with the bus.
    virtual void beginPass(eng::GameObject& bus) {}
    /// Called for a re-placed child that the navmesh took (its height is now above 0).
    virtual void landed(eng::GameObject& child, eng::NavAgent& agent) {}

private:
    eng::Routine recycleForever();
    /// Re-places one child near the bus; true when it was re-placed (it was too far away).
    bool replaceIfFar(eng::GameObject& child, eng::GameObject& bus);

    int m_replaced = 0;
    int m_passes = 0;
    bool m_warnedNoBus = false;
};

} // namespace game
