#include "engine/motion/spline_mover.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/catmull_rom.h"
#include "engine/motion/simple_animation.h"
#include "engine/motion/waypoint_path.h"

#include <algorithm>

namespace eng {

namespace {

/// The waypoints of a path seen in walk order, read on demand (a frame needs only the four control
/// points around the current segment).
struct WalkGeometry {
    const WaypointPath* path;
    int n;
    bool reversed;
    bool closed;

    WalkGeometry(const WaypointPath& p, bool walkReversed, bool walkClosed)
        : path(&p), n(p.waypointCount()), reversed(walkReversed), closed(walkClosed && n >= 2) {}

    glm::vec3 at(int walkPosition) const {
        return path->waypointPosition(reversed ? n - 1 - walkPosition : walkPosition);
    }
    int segmentCount() const {
        if (n < 2) {
            return 0;
        }
        return closed ? n : n - 1;
    }
    /// Control points of the segment from walk position `from` to the next one; open ends are
    /// extended by mirroring, so the curve leaves and reaches them heading along the end segment.
    SegmentControls segment(int from) const {
        int to = (from + 1) % n;
        glm::vec3 a = at(from);
        glm::vec3 b = at(to);
        glm::vec3 before = from > 0 ? at(from - 1) : (closed ? at(n - 1) : 2.0f * a - b);
        glm::vec3 after = to + 1 < n ? at(to + 1) : (closed ? at((to + 1) % n) : 2.0f * b - a);
        return {before, a, b, after};
    }
    /// Control points of the segment from a free point to walk position `to`.
    SegmentControls leadIn(const glm::vec3& from, int to) const {
        glm::vec3 b = at(to);
        glm::vec3 after = (to + 1 < n || closed) && n > 1 ? at((to + 1) % n) : 2.0f * b - from;
        return {2.0f * from - b, from, b, after};
    }
};

} // namespace

WaypointPath* SplineMover::pathComponent() const {
    GameObject* o = path.get();
    return o ? o->getComponent<WaypointPath>() : nullptr;
}

void SplineMover::onStart() {
    if (playOnStart && !m_moving) {
        startMove();
    }
}

void SplineMover::setPath(WaypointPath* newPath) {
    stop();
    if (!newPath) {
        logError("SplineMover on '{}': no path given", gameObject().path());
        path = ObjectRef();
        return;
    }
    path = ObjectRef(&newPath->gameObject());
    startMove();
}

void SplineMover::setPathObject(GameObject* pathObject) {
    WaypointPath* p = pathObject ? pathObject->getComponent<WaypointPath>() : nullptr;
    if (pathObject && !p) {
        logError("SplineMover on '{}': object '{}' has no WaypointPath", gameObject().path(),
                 pathObject->path());
        stop();
        path = ObjectRef();
        return;
    }
    setPath(p);
}

void SplineMover::startMove() {
    ++m_generation;
    WaypointPath* p = pathComponent();
    if (!p || p->waypointCount() == 0) {
        logError("SplineMover on '{}': {}", gameObject().path(),
                 p ? "the path has no waypoints" : "no path to walk");
        m_moving = false;
        m_paused = false;
        return;
    }
    int n = p->waypointCount();
    m_moving = true;
    m_paused = false;
    m_walkReversed = reverse;
    m_closed = p->loop || loopMode == LoopMode::Loop;
    m_position = std::clamp(startIndex, 0, n - 1);
    m_segmentsInWalk = 0;
    m_segmentDistance = 0.0f;
    m_currentIndex = -1;
    m_leadInFrom = transform().position();
    glm::vec3 start = p->waypointPosition(pathIndexOf(m_position, n));
    m_leadIn = moveToPath && glm::distance(m_leadInFrom, start) > 1e-4f;
    m_startReportPending = !m_leadIn;
    if (!m_leadIn) {
        transform().setPosition(start);
        // Face along the first segment at once rather than on the first update.
        if (faceDirection && m_position < WalkGeometry(*p, m_walkReversed, m_closed).segmentCount()) {
            place(*p, true);
        }
    }
}

void SplineMover::stop() {
    ++m_generation;
    m_moving = false;
    m_paused = false;
    m_leadIn = false;
    m_startReportPending = false;
}

void SplineMover::pause() {
    if (m_moving) {
        m_paused = true;
    }
}

void SplineMover::resume() {
    m_paused = false;
}

std::vector<WaypointListener*> SplineMover::listeners() const {
    // A snapshot: a listener may add components to the object while it is told.
    std::vector<WaypointListener*> out;
    for (const auto& c : gameObject().components()) {
        if (auto* listener = dynamic_cast<WaypointListener*>(c.get()); listener && !c->isDestroyed()) {
            out.push_back(listener);
        }
    }
    return out;
}

glm::vec3 SplineMover::startPosition() const {
    WaypointPath* p = pathComponent();
    if (!p) {
        return transform().position();
    }
    int n = p->waypointCount();
    int position = std::clamp(startIndex, 0, std::max(0, n - 1));
    return p->waypointPosition(reverse ? n - 1 - position : position);
}

int SplineMover::pathIndexOf(int walkPosition, int count) const {
    return m_walkReversed ? count - 1 - walkPosition : walkPosition;
}

bool SplineMover::arrive(WaypointPath& p) {
    unsigned generation = m_generation;
    int n = p.waypointCount();
    int index = pathIndexOf(m_position, n);
    m_currentIndex = index;
    p.fireWaypointEvent(index, gameObject());
    if (m_generation != generation) {
        return false;
    }
    onWaypointReached(index);
    if (m_generation != generation) {
        return false;
    }
    for (WaypointListener* listener : listeners()) {
        listener->onWaypointReached(*this, index);
        if (m_generation != generation) {
            return false;
        }
    }
    // End of the walk: the last waypoint of an open walk, or once round a ring.
    bool atEnd = m_closed ? (m_segmentsInWalk >= n && n >= 2) : m_position == n - 1;
    if (n == 1) {
        atEnd = true;
    }
    if (!atEnd) {
        return true;
    }
    switch (loopMode) {
    case LoopMode::None:
        finishWalk();
        return false;
    case LoopMode::Loop:
        m_segmentsInWalk = 0;
        return n >= 2;
    case LoopMode::PingPong:
        if (n < 2) {
            return false;
        }
        m_walkReversed = !m_walkReversed;
        m_position = n - 1 - m_position;
        m_segmentsInWalk = 0;
        return true;
    }
    return true;
}

void SplineMover::finishWalk() {
    m_moving = false;
    m_paused = false;
    if (auto* anim = getComponent<SimpleAnimation>()) {
        anim->stop();
        if (anim->hasClip("hidingGrab")) {
            anim->playQueued("hidingGrab");
        }
    }
    unsigned generation = m_generation;
    onWalkFinished();
    for (WaypointListener* listener : listeners()) {
        if (m_generation != generation) {
            return;
        }
        listener->onWalkFinished(*this);
    }
}

void SplineMover::onUpdate() {
    if (!fixedStep) {
        walk();
    }
}

void SplineMover::onPhysicsStep() {
    if (fixedStep) {
        walk(); // the engine's frame time is the fixed step in here
    }
}

void SplineMover::walk() {
    if (!m_moving || m_paused) {
        return;
    }
    WaypointPath* p = pathComponent();
    if (!p || p->waypointCount() == 0) {
        logError("SplineMover on '{}': its path is gone; the walk stops", gameObject().path());
        stop();
        return;
    }
    unsigned generation = m_generation;
    if (m_startReportPending) {
        m_startReportPending = false;
        if (!arrive(*p) || m_generation != generation || m_paused) {
            return;
        }
    }
    float remaining = std::max(0.0f, speed) * static_cast<float>(engine().time().deltaTime());
    WalkGeometry g(*p, m_walkReversed, m_closed);
    if (g.segmentCount() == 0 && !m_leadIn) {
        return;
    }
    // Each pass covers the rest of one segment; the bound keeps a ring of coincident waypoints from
    // spinning for ever within one frame.
    int guard = g.segmentCount() + 2;
    while (remaining > 0.0f && guard-- > 0) {
        const ArcLengthSegment& seg =
            currentSegment(m_leadIn ? g.leadIn(m_leadInFrom, m_position) : g.segment(m_position));
        float left = seg.length() - m_segmentDistance;
        if (remaining < left) {
            m_segmentDistance += remaining;
            break;
        }
        remaining -= std::max(0.0f, left);
        m_segmentDistance = 0.0f;
        if (m_leadIn) {
            m_leadIn = false;
        } else {
            m_position = (m_position + 1) % g.n;
            ++m_segmentsInWalk;
        }
        transform().setPosition(g.at(m_position));
        if (!arrive(*p) || m_generation != generation || m_paused) {
            return; // the walk ended, was replaced, or a listener paused it on the waypoint
        }
        // A ping-pong turn flips the walk order.
        g = WalkGeometry(*p, m_walkReversed, m_closed);
    }
    place(*p, faceDirection);
}

const ArcLengthSegment& SplineMover::currentSegment(const SegmentControls& controls) {
    // The arc-length table is rebuilt only when a control point moved (a new segment, or a path that
    // moves with its parent).
    if (!m_segment || !(controls == m_segmentControls)) {
        m_segmentControls = controls;
        m_segment.emplace(controls.p0, controls.p1, controls.p2, controls.p3);
    }
    return *m_segment;
}

void SplineMover::place(WaypointPath& p, bool face) {
    WalkGeometry g(p, m_walkReversed, m_closed);
    if (g.n == 0) {
        return;
    }
    if (!m_leadIn && g.segmentCount() == 0) {
        transform().setPosition(g.at(0));
        return;
    }
    const ArcLengthSegment& seg =
        currentSegment(m_leadIn ? g.leadIn(m_leadInFrom, m_position) : g.segment(m_position));
    transform().setPosition(seg.pointAt(m_segmentDistance));
    if (!face) {
        return;
    }
    glm::vec3 dir = seg.tangentAt(m_segmentDistance);
    if (upright) {
        dir.y = 0.0f;
    }
    if (glm::dot(dir, dir) < 1e-10f) {
        return;
    }
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    if (!upright && std::abs(glm::dot(glm::normalize(dir), up)) > 0.999f) {
        return; // straight up or down: no stable heading
    }
    transform().lookAt(transform().position() + dir, up);
}

} // namespace eng
