#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/callback_list.h"
#include "engine/motion/catmull_rom.h"

#include <glm/glm.hpp>
#include <optional>
#include <vector>

namespace eng {

class SplineMover;
class WaypointPath;

/// Implemented by components that want to hear about the walk of a SplineMover on their own object.
/// The mover calls every such component on its object, in component order.
class WaypointListener {
public:
    virtual ~WaypointListener() = default;
    /// `index` is the waypoint's index in the path's own order (also on a reversed walk).
    virtual void onWaypointReached(SplineMover& mover, int index) = 0;
    /// A walk that does not loop has ended at its last waypoint.
    virtual void onWalkFinished(SplineMover& mover) {}
};

/// What a walk does at its end.
enum class LoopMode {
    None = 0,     ///< stop at the last waypoint
    Loop = 1,     ///< go on to the first waypoint and round again (the path is treated as a ring)
    PingPong = 2, ///< turn round and walk back, forever
};

/// Walks its object along a WaypointPath at `speed` metres per second on a smooth (centripetal
/// Catmull-Rom) curve through the waypoints, optionally facing the direction of travel. Moves in
/// onUpdate with game time (or, with fixedStep, in physics steps), so a time scale of 0 freezes it
/// and a disabled mover stands still.
///
/// Each waypoint reached is reported, in this order, to the path's own per-waypoint event, to the
/// `onWaypointReached` callbacks and to the WaypointListener components on the mover's object. The
/// waypoint a walk starts at is reported on the walk's first update. A walk that ends (LoopMode::None)
/// stops the object's SimpleAnimation and queues its clip "hidingGrab" when it has one.
class SplineMover : public Component {
public:
    /// The object carrying the WaypointPath to walk.
    ObjectRef path;
    float speed = 5.0f;
    LoopMode loopMode = LoopMode::None;
    /// Walk from the last waypoint to the first. Read when a walk starts.
    bool reverse = false;
    /// Waypoint a walk starts at, counted from the end the walk starts at (0: the first waypoint,
    /// or the last one on a reversed walk).
    int startIndex = 0;
    /// Turn the object to look along the direction of travel.
    bool faceDirection = true;
    /// When facing, keep the object upright (turn about the vertical only).
    bool upright = true;
    /// Walk from where the object stands to the starting waypoint instead of jumping there.
    bool moveToPath = false;
    /// Start walking `path` when the component starts.
    bool playOnStart = false;
    /// Walk in physics steps (the fixed step) instead of frames: for an object on a kinematic body,
    /// which then moves the same distance in every physics step (walked in frames, it would move one
    /// frame's way in some steps and two in others, and hit what it touches at twice its speed).
    bool fixedStep = false;

    /// Path index of every waypoint reached.
    CallbackList<int> onWaypointReached;
    /// A walk that does not loop has ended.
    CallbackList<> onWalkFinished;

    void onStart() override;
    void onUpdate() override;
    void onPhysicsStep() override;

    /// Sets the path and starts a fresh walk on it (whatever the mover was doing stops).
    void setPath(WaypointPath* newPath);
    /// Same, with the object that carries the WaypointPath (logs an error when it has none).
    void setPathObject(GameObject* pathObject);
    /// Starts a walk along the current path, from its far end when `reverse` is set.
    void startMove();
    /// Ends the walk; the object stays where it is.
    void stop();
    /// Holds the walk until resume(); no timed resume.
    void pause();
    /// Continues a paused walk from where it was; a mover that is moving is unaffected.
    void resume();

    bool isMoving() const { return m_moving; }
    bool isPaused() const { return m_paused; }
    /// Path index of the waypoint reached last in the current walk (-1 before the first).
    int currentIndex() const { return m_currentIndex; }
    /// The WaypointPath of `path`, or null.
    WaypointPath* pathComponent() const;
    /// World position of the waypoint a walk would start at (startIndex, counted from the end the
    /// walk starts at); the object's own position when there is no path.
    glm::vec3 startPosition() const;
    /// Whether the current walk runs from the last waypoint to the first (ping-pong flips it).
    bool walkingReversed() const { return m_walkReversed; }

    static void describe(TypeBuilder<SplineMover>& t) {
        t.name("SplineMover").field("path", &SplineMover::path).field("speed", &SplineMover::speed);
        t.field("loopMode", &SplineMover::loopMode).field("reverse", &SplineMover::reverse);
        t.field("startIndex", &SplineMover::startIndex).field("faceDirection", &SplineMover::faceDirection);
        t.field("upright", &SplineMover::upright).field("moveToPath", &SplineMover::moveToPath);
        t.field("playOnStart", &SplineMover::playOnStart).field("fixedStep", &SplineMover::fixedStep);
        t.op("setPath", &SplineMover::setPathObject).op("startMove", &SplineMover::startMove);
        t.op("stop", &SplineMover::stop).op("pause", &SplineMover::pause).op("resume", &SplineMover::resume);
        t.op("isMoving", &SplineMover::isMoving).op("isPaused", &SplineMover::isPaused);
        t.op("currentIndex", &SplineMover::currentIndex);
    }

private:
    void walk();
    int pathIndexOf(int walkPosition, int count) const;
    /// Reports the waypoint at the current walk position and handles the end of the walk; false when
    /// the walk is over or was changed by a listener.
    bool arrive(WaypointPath& p);
    void finishWalk();
    std::vector<WaypointListener*> listeners() const;
    void place(WaypointPath& p, bool face);
    const ArcLengthSegment& currentSegment(const SegmentControls& controls);

    bool m_moving = false;
    bool m_paused = false;
    bool m_walkReversed = false;
    bool m_closed = false;
    bool m_leadIn = false;
    bool m_startReportPending = false;
    int m_position = 0;          // walk position of the waypoint the current segment starts at
    int m_segmentsInWalk = 0;    // segments completed since the walk (or its last turn) began
    float m_segmentDistance = 0; // metres covered on the current segment
    int m_currentIndex = -1;
    unsigned m_generation = 0; // bumped by every start or stop, so reports notice a changed walk
    glm::vec3 m_leadInFrom{0.0f};
    SegmentControls m_segmentControls;
    std::optional<ArcLengthSegment> m_segment;
};

} // namespace eng
