/*
 * Turns the rectangles of enabled road surfaces into one-way lanes and answers which lane a
 * vehicle is in, where that lane runs and which lanes follow it. The first query triggers build(),
 * which sorts the rectangles into segments and junctions and then has linkExits() join the lanes
 * through the junctions. The result sits in mutable members so that const queries can fill it, and
 * nothing here builds it a second time. A lane is only a segment index and a direction; its
 * geometry is worked out from the segment's rectangle on each call.
 */
#include "game/traffic/traffic_lanes.h"

#include "engine/core/engine.h"
#include "engine/navigation/nav_surface.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
/// Rectangles at least this much longer than wide are road segments.
constexpr float kSegmentAspect = 1.5f;
/// A lane keeps this share of the road's width right of the centre line (the middle of its half).
constexpr float kLaneOffsetShare = 0.25f;
/// How far beyond a segment's end its junction is looked for.
constexpr float kJunctionProbeMetres = 1.0f;

// Drops the height and normalises; a vector with practically no horizontal part gives +Z instead
// of a division by zero.
glm::vec3 flat(glm::vec3 v) {
    v.y = 0.0f;
    const float length = glm::length(v);
    return length > 1e-6f ? v / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

/// Right of a horizontal direction (+Y up, +Z forward, an object's right is its -X).
glm::vec3 rightOf(const glm::vec3& d) {
    // Heading +Z, (0, 0, 1), gives (-1, 0, 0).
    return {-d.z, 0.0f, d.x};
}

// Segment 3 uses slot 6 for its +1 lane and slot 7 for its -1 lane. The segment must be valid: -1
// would wrap to a huge index.
size_t exitSlot(LaneRef lane) {
    return static_cast<size_t>(lane.segment) * 2 + (lane.direction < 0 ? 1 : 0);
}
} // namespace

// Axis and side are horizontal, so the height of p plays no part.
bool TrafficLanes::Rect::contains(const glm::vec3& p, float margin) const {
    const glm::vec3 d = p - centre;
    return std::fabs(glm::dot(d, axis)) <= halfLength + margin &&
           std::fabs(glm::dot(d, side)) <= halfWidth + margin;
}

void TrafficLanes::build() const {
    // Set before the work: linkExits() calls direction(), which goes through segment() and would
    // otherwise start build() again without end.
    m_built = true;
    engine().forEachObject([&](eng::GameObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed()) {
            return;
        }
        for (const eng::NavSurface* s : o.getComponents<eng::NavSurface>()) {
            if (!s->enabled() || s->area != eng::NavArea::Road) {
                continue;
            }
            const glm::mat4& m = o.transform().localToWorld();
            const glm::vec3 centre = m * glm::vec4(0.0f, s->height, 0.0f, 1.0f);
            // Half-extents are differences of transformed points, so the object's rotation and
            // scale are already in them.
            const glm::vec3 ex = glm::vec3(m * glm::vec4(s->size.x * 0.5f, s->height, 0.0f, 1.0f)) - centre;
            const glm::vec3 ez = glm::vec3(m * glm::vec4(0.0f, s->height, s->size.y * 0.5f, 1.0f)) - centre;
            const float lx = glm::length(glm::vec2(ex.x, ex.z)), lz = glm::length(glm::vec2(ez.x, ez.z));
            // The finite check also catches NaN, which passes both comparisons.
            if (lx <= 0.0f || lz <= 0.0f || !std::isfinite(lx + lz)) {
                continue;
            }
            Rect r;
            r.centre = centre;
            // A 30 by 10 m rectangle has half sizes 15 and 5, and 15 >= 7.5 makes it a segment; 12
            // by 10 m gives 6 < 7.5, a junction.
            const bool alongZ = lz >= lx;
            r.axis = flat(alongZ ? ez : ex);
            r.side = flat(alongZ ? ex : ez);
            r.halfLength = alongZ ? lz : lx;
            r.halfWidth = alongZ ? lx : lz;
            (r.halfLength >= kSegmentAspect * r.halfWidth ? m_segments : m_junctions).push_back(r);
        }
    });
    // Runs after the scan, because a segment may be found before the junction or the segments it
    // leads to.
    linkExits();
}

void TrafficLanes::linkExits() const {
    // Every lane gets a slot, so a dead end simply keeps an empty list.
    m_exits.assign(m_segments.size() * 2, {});
    for (size_t s = 0; s < m_segments.size(); ++s) {
        for (int dir : {1, -1}) {
            const LaneRef lane{static_cast<int>(s), dir};
            const glm::vec3 d = direction(lane);
            // The probe lies on the road's centre line, not the lane's: a 100 m segment centred on
            // z = 0 along +Z probes z = 51 for +1 and z = -51 for -1.
            const glm::vec3 beyond =
                m_segments[s].centre + d * (m_segments[s].halfLength + kJunctionProbeMetres);
            for (const Rect& j : m_junctions) {
                if (!j.contains(beyond, 0.0f)) {
                    continue;
                }
                for (size_t t = 0; t < m_segments.size(); ++t) {
                    for (int dir2 : {1, -1}) {
                        const LaneRef next{static_cast<int>(t), dir2};
                        const glm::vec3 d2 = direction(next);
                        // Probes behind the other lane's start, so only lanes leading away from
                        // the junction match.
                        const glm::vec3 before =
                            m_segments[t].centre - d2 * (m_segments[t].halfLength + kJunctionProbeMetres);
                        if (t != s && j.contains(before, 0.0f)) {
                            m_exits[exitSlot(lane)].push_back(next);
                        }
                    }
                }
                // The first junction that holds the probe decides; overlapping ones after it are
                // ignored.
                break;
            }
        }
    }
}

size_t TrafficLanes::segmentCount() const {
    if (!m_built) {
        build();
    }
    return m_segments.size();
}

const TrafficLanes::Rect* TrafficLanes::segment(LaneRef lane) const {
    if (!m_built) {
        build();
    }
    return lane.segment >= 0 && static_cast<size_t>(lane.segment) < m_segments.size()
               ? &m_segments[static_cast<size_t>(lane.segment)]
               : nullptr;
}

LaneRef TrafficLanes::laneAt(const glm::vec3& position, const glm::vec3& heading) const {
    if (!m_built) {
        build();
    }
    // The first segment within half a metre of the position wins, even if a later one overlaps it.
    for (size_t s = 0; s < m_segments.size(); ++s) {
        const Rect& r = m_segments[s];
        if (!r.contains(position, 0.5f)) {
            continue;
        }
        // The lane along the axis lies to the axis's right.
        const float offset = glm::dot(position - r.centre, rightOf(r.axis));
        int dir = glm::dot(heading, r.axis) >= 0.0f ? 1 : -1;
        // On a 10 m wide road the heading decides only within 0.75 m of the centre line; farther
        // out the side of the road does, even for a vehicle facing the wrong way.
        if (std::fabs(offset) > 0.15f * r.halfWidth) {
            dir = offset > 0.0f ? 1 : -1;
        }
        return {static_cast<int>(s), dir};
    }
    return {};
}

LaneRef TrafficLanes::nearestLane(const glm::vec3& position, const glm::vec3& heading) const {
    if (!m_built) {
        build();
    }
    // Against the heading a lane counts as this much farther away.
    constexpr float kAgainstPenaltyMetres = 2.0f;
    LaneRef best;
    float bestScore = 0.0f;
    for (size_t s = 0; s < m_segments.size(); ++s) {
        for (int dir : {1, -1}) {
            const LaneRef lane{static_cast<int>(s), dir};
            // Clamping measures to the lane's nearest real point, not to its endless extension.
            const float a = std::clamp(along(lane, position), 0.0f, length(lane));
            const glm::vec3 p = point(lane, a);
            float score = glm::length(glm::vec2(p.x - position.x, p.z - position.z));
            // A lane 3 m away against the heading scores 5 and loses to one 4.5 m away along it.
            if (glm::dot(direction(lane), heading) < 0.0f) {
                score += kAgainstPenaltyMetres;
            }
            // bestScore means nothing until best is valid; on a tie the earlier lane stays.
            if (!best.valid() || score < bestScore) {
                best = lane;
                bestScore = score;
            }
        }
    }
    return best;
}

glm::vec3 TrafficLanes::direction(LaneRef lane) const {
    const Rect* r = segment(lane);
    return r ? r->axis * static_cast<float>(lane.direction) : glm::vec3(0.0f, 0.0f, 1.0f);
}

float TrafficLanes::length(LaneRef lane) const {
    const Rect* r = segment(lane);
    return r ? 2.0f * r->halfLength : 0.0f;
}

glm::vec3 TrafficLanes::point(LaneRef lane, float alongMetres) const {
    const Rect* r = segment(lane);
    if (!r) {
        return glm::vec3(0.0f);
    }
    const glm::vec3 d = direction(lane);
    // Right is taken from the travel direction, so the two lanes fall on opposite sides: 2.5 m
    // from the centre line of a 10 m road. Distances outside the lane's length are not clamped.
    const glm::vec3 start =
        r->centre - d * r->halfLength + rightOf(d) * (2.0f * r->halfWidth * kLaneOffsetShare);
    return start + d * alongMetres;
}

float TrafficLanes::along(LaneRef lane, const glm::vec3& position) const {
    const Rect* r = segment(lane);
    if (!r) {
        return 0.0f;
    }
    const glm::vec3 d = direction(lane);
    // The sideways offset is perpendicular to d and drops out, so measuring from the centre line
    // gives the same metres as point() takes.
    return glm::dot(position - (r->centre - d * r->halfLength), d);
}

const std::vector<LaneRef>& TrafficLanes::exits(LaneRef lane) const {
    // Static, so the returned reference outlives the call.
    static const std::vector<LaneRef> none;
    // Besides checking the lane, segment() makes sure m_exits is built before it is read.
    if (!segment(lane)) {
        return none;
    }
    return m_exits[exitSlot(lane)];
}

void TrafficLanes::describe(eng::TypeBuilder<TrafficLanes>& t) {
    // Calling this op also triggers the build if no query has done so yet.
    t.name("TrafficLanes").op("segmentCount", &TrafficLanes::segmentCount);
}

} // namespace game
