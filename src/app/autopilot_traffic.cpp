#include "app/autopilot_traffic.h"

#include "app/autopilot_route.h"
#include "engine/core/engine.h"
#include "engine/motion/spline_mover.h"
#include "engine/navigation/nav_agent.h"
#include "engine/physics/collider.h"
#include "game/level/game_over.h"
#include "game/traffic/traffic_recycler.h"
#include "game/traffic/traffic_tags.h"

#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

glm::vec2 ground(const glm::vec3& v) {
    return {v.x, v.z};
}

glm::vec2 unitOr(glm::vec2 v, glm::vec2 fallback) {
    const float len = glm::length(v);
    return len > 1e-4f ? v / len : fallback;
}

/// Left of a direction on the ground plane (x, z): an object's right is its -X axis.
glm::vec2 leftOf(glm::vec2 d) {
    return {d.y, -d.x};
}

uint64_t key(const eng::GameObject& o) {
    return (uint64_t(o.handle().index) << 32) | o.handle().generation;
}

/// A rectangle on the ground plane: its middle, its unit forward and half its size (across, along).
struct GroundBox {
    glm::vec2 centre;
    glm::vec2 forward;
    glm::vec2 half;
};

/// Half the extent of a box along a unit axis.
float reachAlong(const GroundBox& b, glm::vec2 axis) {
    return b.half.x * std::fabs(glm::dot(leftOf(b.forward), axis)) +
           b.half.y * std::fabs(glm::dot(b.forward, axis));
}

/// Separating axes: two rectangles overlap unless one of their four edge directions parts them.
bool overlap(const GroundBox& a, const GroundBox& b) {
    const glm::vec2 d = b.centre - a.centre;
    for (const glm::vec2 axis : {a.forward, leftOf(a.forward), b.forward, leftOf(b.forward)}) {
        if (std::fabs(glm::dot(d, axis)) > reachAlong(a, axis) + reachAlong(b, axis)) {
            return false;
        }
    }
    return true;
}
/// Traffic more than this above or below the bus is not on its road.
constexpr float kSameLevelMetres = 4.0f;
/// Room kept beside the bus, metres.
constexpr float kVehicleMargin = 0.6f;
constexpr float kPedestrianMargin = 0.6f;
/// Moments ahead at which a moving obstacle's place is checked, seconds.
constexpr float kLookAheadSeconds[] = {0.75f, 1.5f, 2.5f};
constexpr float kPedestrianLookAheadSeconds = 1.0f;
/// Slower than this an obstacle counts as standing.
constexpr float kStandingMps = 0.4f;
/// Traffic outside the pools is timed over at least this long for its velocity, seconds.
constexpr double kVelocityWindowSeconds = 0.2;
/// Faster than this between two looks an obstacle jumped, m/s.
constexpr float kJumpMps = 40.0f;
/// Room for rounding in quick distance tests, metres.
constexpr float kRoundingMetres = 1.0f;

glm::vec2 pointAlongPath(const std::vector<glm::vec2>& path, float distance) {
    float walked = 0.0f;
    for (size_t i = 1; i < path.size(); ++i) {
        const float length = glm::distance(path[i - 1], path[i]);
        if (walked + length >= distance && length > 1e-4f) {
            return path[i - 1] + (path[i] - path[i - 1]) * ((distance - walked) / length);
        }
        walked += length;
    }
    return path.empty() ? glm::vec2(0.0f) : path.back();
}

/// pointAlongPath for distances that only grow: it goes on from the segment of the last answer
/// instead of walking the path from its start every time.
class PathWalk {
public:
    explicit PathWalk(const std::vector<glm::vec2>& path) : m_path(path) {}

    glm::vec2 pointAt(float distance) {
        for (; m_next < m_path.size(); ++m_next) {
            const glm::vec2 a = m_path[m_next - 1], b = m_path[m_next];
            const float length = glm::distance(a, b);
            if (m_walked + length >= distance && length > 1e-4f) {
                return a + (b - a) * ((distance - m_walked) / length);
            }
            m_walked += length;
        }
        return m_path.empty() ? glm::vec2(0.0f) : m_path.back();
    }

private:
    const std::vector<glm::vec2>& m_path;
    size_t m_next = 1;
    float m_walked = 0.0f;
};

/// Metres from the bus's front along the path to where the bus (half its width either side of the
/// path) would enter the zone, within `maxDistance`; none when it would not.
std::optional<float> distanceIntoZone(const std::vector<glm::vec2>& path, const TrafficView::Obstacle& zone,
                                      float busHalfWidth, float busFront, float maxDistance) {
    constexpr float kStep = 1.0f;
    // Every point looked at lies no farther along the path than the last distance, so no farther from
    // the path's start; a point in the zone (grown by half the bus) lies within its half diagonal of the
    // zone's middle. A zone farther off than both together (and some rounding room) is not entered.
    if (!path.empty()) {
        const float farthestAlong = std::max(std::fabs(busFront), std::fabs(busFront + maxDistance));
        const float zoneReach = std::hypot(zone.halfLength + busHalfWidth, zone.halfWidth + busHalfWidth);
        if (glm::distance(path.front(), zone.position) > farthestAlong + zoneReach + kRoundingMetres) {
            return std::nullopt;
        }
    }
    const glm::vec2 side = -leftOf(zone.forward);
    PathWalk walk(path);
    for (float d = busFront; d <= busFront + maxDistance; d += kStep) {
        const glm::vec2 rel = walk.pointAt(d) - zone.position;
        if (std::fabs(glm::dot(rel, zone.forward)) <= zone.halfLength + busHalfWidth &&
            std::fabs(glm::dot(rel, side)) <= zone.halfWidth + busHalfWidth) {
            return d - busFront;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {
/// Calls fn(start, unit tangent, length, distance walked to the start) for each segment of a path,
/// passing over segments too short to have a direction.
template <class Fn>
void forEachSegment(const std::vector<glm::vec2>& path, Fn&& fn) {
    float walked = 0.0f;
    for (size_t i = 1; i < path.size(); ++i) {
        const glm::vec2 a = path[i - 1], b = path[i];
        const float length = glm::distance(a, b);
        if (length < 1e-4f) {
            continue;
        }
        fn(a, (b - a) / length, length, walked);
        walked += length;
    }
}

/// A path's segments as forEachSegment walks them, measured once for many look-ups.
struct Segment {
    glm::vec2 start;
    glm::vec2 tangent;
    float length;
    float walked;
};

std::vector<Segment> segmentsOf(const std::vector<glm::vec2>& path) {
    std::vector<Segment> out;
    out.reserve(path.size());
    forEachSegment(path, [&](glm::vec2 a, glm::vec2 t, float length, float walked) {
        out.push_back({a, t, length, walked});
    });
    return out;
}

PathPlace placeOnSegments(const std::vector<Segment>& segments, glm::vec2 p) {
    PathPlace best;
    float bestDistance = 1e30f;
    for (const Segment& s : segments) {
        const float u = std::clamp(glm::dot(p - s.start, s.tangent), 0.0f, s.length);
        const glm::vec2 c = s.start + s.tangent * u;
        const float d = glm::distance(p, c);
        if (d < bestDistance) {
            bestDistance = d;
            best.along = s.walked + u;
            best.left = glm::dot(p - c, leftOf(s.tangent));
            best.tangent = s.tangent;
        }
    }
    return best;
}
} // namespace

PathPlace placeOnPath(const std::vector<glm::vec2>& path, glm::vec2 p) {
    return placeOnSegments(segmentsOf(path), p);
}

std::vector<glm::vec2> swervedPath(const std::vector<glm::vec2>& path, const Swerve& s, float step) {
    std::vector<glm::vec2> out;
    if (path.size() < 2) {
        return path;
    }
    auto share = [&](float d) {
        auto smooth = [](float x) {
            x = std::clamp(x, 0.0f, 1.0f);
            return x * x * (3.0f - 2.0f * x);
        };
        if (d <= s.begin || d >= s.end) {
            return 0.0f;
        }
        if (d < s.full) {
            return smooth((d - s.begin) / std::max(s.full - s.begin, 0.1f));
        }
        if (d > s.release) {
            return 1.0f - smooth((d - s.release) / std::max(s.end - s.release, 0.1f));
        }
        return 1.0f;
    };
    float next = 0.0f;
    forEachSegment(path, [&](glm::vec2 a, glm::vec2 t, float length, float walked) {
        while (next <= walked + length) {
            out.push_back(a + t * (next - walked) + leftOf(t) * (s.width * share(next)));
            next += step;
        }
    });
    out.push_back(path.back());
    return out;
}

TrafficView::Track TrafficView::startTrack(eng::GameObject& o, glm::vec2 position, double now) {
    Track track;
    track.position = position;
    track.since = now;
    for (eng::Transform* t = &o.transform(); t; t = t->parent()) {
        if (auto* mover = t->gameObject().getComponent<eng::SplineMover>(); mover && mover->faceDirection) {
            track.mover = mover;
            break;
        }
        if (t->parent() && t->parent()->gameObject().getComponent<game::TrafficRecycler>()) {
            track.pooled = true;
            track.poolAgent = t->gameObject().getComponent<eng::NavAgent>();
            break;
        }
    }
    return track;
}

glm::vec2 TrafficView::velocityOf(Track& track, glm::vec2 position, double now) {
    if (track.pooled) {
        // A pool member drifts a little along its own axes after every frame and its agent puts it
        // back at every physics step: between two looks it seems to move at up to 0.7 m/s while it
        // stands. It moves as its agent does, and not at all off the navmesh.
        const eng::NavAgent* agent = track.poolAgent.get();
        return agent && agent->isOnNavMesh() ? ground(agent->velocity()) : glm::vec2(0.0f);
    }
    if (const eng::SplineMover* mover = track.mover.get()) {
        // It may walk at physics steps: some frames see it stand and some go twice as far.
        const bool going = mover->isMoving() && !mover->isPaused() && mover->isActiveAndEnabled();
        return going ? unitOr(ground(mover->transform().forward()), {0, 1}) * mover->speed : glm::vec2(0.0f);
    }
    // Over a few physics steps: from one frame to the next a mover that walks at physics steps
    // seems to stand or to go at twice its speed.
    const double dt = now - track.since;
    if (dt >= kVelocityWindowSeconds) {
        track.velocity = (position - track.position) / static_cast<float>(dt);
        // A jump (put back on its path): not a speed.
        if (glm::length(track.velocity) > kJumpMps) {
            track.velocity = glm::vec2(0.0f);
        }
        track.position = position;
        track.since = now;
    }
    return track.velocity;
}

void TrafficView::survey(eng::Engine& engine, double now, float busY) {
    m_obstacles.clear();
    // Tracks are kept for what this look sees; the others are dropped after it.
    ++m_looks;
    auto add = [&](eng::GameObject& o, Obstacle ob) {
        const auto [it, added] = m_tracks.try_emplace(key(o));
        Track& track = it->second;
        if (added) {
            track = startTrack(o, ob.position, now);
        }
        track.look = m_looks;
        ob.velocity = velocityOf(track, ob.position, now);
        ob.object = &o;
        m_obstacles.push_back(ob);
    };
    auto onBusLevel = [&](float y) { return !(std::fabs(y - busY) > kSameLevelMetres); };
    m_boxes.restart();
    for (eng::GameObject* o : engine.findAllWithTag(game::TrafficTags::kVehicleTraffic)) {
        const auto* box = m_boxes.of(*o);
        if (!box || !box->isActiveAndEnabled()) {
            continue;
        }
        const eng::Transform& t = o->transform();
        if (!onBusLevel(t.position().y)) {
            continue;
        }
        const glm::vec3 scale = glm::abs(t.localScale());
        Obstacle ob;
        ob.position = ground(t.transformPoint(box->center));
        ob.forward = unitOr(ground(t.forward()), {0, 1});
        ob.halfWidth = 0.5f * box->size.x * scale.x;
        ob.halfLength = 0.5f * box->size.z * scale.z;
        add(*o, ob);
    }
    // Fail zones (closed roads, the water) stand in the way like a vehicle that never moves: the
    // bus stops short of them rather than going round traffic into one.
    if (!m_zonesFound) {
        m_zonesFound = true;
        engine.forEachObject([&](eng::GameObject& o) {
            const auto* box = o.getComponent<eng::BoxCollider>();
            if (box && o.getComponent<game::GameOver>() && o.activeInHierarchy()) {
                Obstacle zone;
                const eng::Transform& t = o.transform();
                const glm::vec3 scale = glm::abs(t.localScale());
                zone.position = ground(t.transformPoint(box->center));
                zone.forward = unitOr(ground(t.forward()), {0, 1});
                zone.halfWidth = 0.5f * box->size.x * scale.x;
                zone.halfLength = 0.5f * box->size.z * scale.z;
                zone.failZone = true;
                zone.object = &o;
                m_zones.push_back(zone);
            }
        });
    }
    for (const Obstacle& zone : m_zones) {
        if (eng::GameObject* o = zone.object.get(); o && o->activeInHierarchy()) {
            m_obstacles.push_back(zone);
        }
    }
    m_capsules.restart();
    for (eng::GameObject* o : engine.findAllWithTag(game::TrafficTags::kPedestrian)) {
        const auto* capsule = m_capsules.of(*o);
        if (!capsule || !capsule->isActiveAndEnabled()) {
            continue;
        }
        const glm::vec3 at = o->transform().position();
        if (!onBusLevel(at.y)) {
            continue;
        }
        const glm::vec3 scale = glm::abs(o->transform().localScale());
        Obstacle ob;
        ob.position = ground(at);
        ob.forward = unitOr(ground(o->transform().forward()), {0, 1});
        ob.halfWidth = ob.halfLength = capsule->radius * std::max(scale.x, scale.z);
        ob.pedestrian = true;
        add(*o, ob);
    }
    std::erase_if(m_tracks, [this](const auto& entry) { return entry.second.look != m_looks; });
}

std::optional<TrafficView::Block> TrafficView::firstBlock(const std::vector<glm::vec2>& path,
                                                          float busHalfWidth, float busFront,
                                                          float maxDistance, float busSpeedMps,
                                                          const Obstacle* ignore,
                                                          bool predictPedestrians) const {
    std::optional<Block> best;
    const std::vector<Segment> segments = segmentsOf(path);
    auto consider = [&](const Obstacle& ob, glm::vec2 at, bool predicted, float seconds) {
        const PathPlace place = placeOnSegments(segments, at);
        const glm::vec2 n = leftOf(place.tangent), r = -leftOf(ob.forward);
        const float across =
            std::fabs(ob.halfLength * glm::dot(ob.forward, n)) + std::fabs(ob.halfWidth * glm::dot(r, n));
        const float length = std::fabs(ob.halfLength * glm::dot(ob.forward, place.tangent)) +
                             std::fabs(ob.halfWidth * glm::dot(r, place.tangent));
        const float margin = ob.pedestrian ? kPedestrianMargin : kVehicleMargin;
        if (std::fabs(place.left) - across >= busHalfWidth + margin ||
            place.along + length < busFront - 0.5f) {
            return false;
        }
        const float gap = std::max(0.0f, place.along - length - busFront);
        if (gap > maxDistance || (predicted && gap > busSpeedMps * seconds + 6.0f)) {
            return false;
        }
        if (!best || gap < best->gap) {
            best = Block{&ob, gap, glm::dot(ob.velocity, place.tangent), predicted};
        }
        return true;
    };
    for (const Obstacle& ob : m_obstacles) {
        if (&ob == ignore) {
            continue;
        }
        if (ob.failZone) {
            // A zone may be far bigger than the bus: walk the path into it.
            if (const auto d = distanceIntoZone(path, ob, busHalfWidth, busFront, maxDistance);
                d && (!best || *d < best->gap)) {
                best = Block{&ob, *d, 0.0f, false};
            }
            continue;
        }
        if (consider(ob, ob.position, false, 0.0f) || glm::length(ob.velocity) < kStandingMps ||
            (ob.pedestrian && !predictPedestrians)) {
            continue;
        }
        for (float s : kLookAheadSeconds) {
            // Pedestrians are watched over a shorter time: they step out of the bus's way themselves.
            if (ob.pedestrian && s > kPedestrianLookAheadSeconds) {
                break;
            }
            if (consider(ob, ob.position + ob.velocity * s, true, s)) {
                break;
            }
        }
    }
    return best;
}

} // namespace app

namespace app {

namespace {
/// Standing behind something this long, the bus goes round it (or backs off); standing this long
/// behind anything at all, it backs off a little so that traffic waiting for it can go.
constexpr double kPatienceSeconds = 3.0;
constexpr double kLongWaitSeconds = 10.0;
/// Slower than this the bus stands, m/s.
constexpr float kBusStandingMps = 0.5f;
/// Overlapping a pedestrian at this speed or faster, the bus has run into them, km/h.
constexpr float kTouchingKmh = 1.5f;
/// Waiting this long for a pedestrian who does not move, the bus inches on at the creeping speed
/// until it is this close.
constexpr double kPedestrianPatienceSeconds = 2.0;
constexpr float kCreepKmh = 2.5f;
/// Kept waiting this long by pedestrians (one after another), the bus edges on for this long minding
/// only where they are, not where they are about to walk.
constexpr double kPedestrianCrowdSeconds = 6.0;
constexpr double kEdgeOnSeconds = 5.0;
constexpr float kCreepStopMetres = 0.2f;
/// Gaps kept to what stands in the way, metres.
constexpr float kVehicleGap = 3.0f;
constexpr float kStandingVehicleGap = 8.0f;
constexpr float kPedestrianGap = 4.0f;
/// Braking planned for traffic, m/s².
constexpr float kTrafficDecelerationMps2 = 2.0f;
constexpr float kPedestrianDecelerationMps2 = 3.5f;
/// How far ahead the traffic is watched, metres.
constexpr float kWatchMetres = 45.0f;
/// A swerve starts this far before the obstacle and is back this far after it.
constexpr float kSwerveLeadMetres = 12.0f;
constexpr float kSwerveTailMetres = 10.0f;
constexpr float kSwerveMargin = 0.8f;
/// A stretch bending less than this (cosine of the angle) is straight.
constexpr float kStraightCos = 0.985f;

} // namespace

void TrafficCaution::setBusSize(float halfWidth, float halfLength) {
    m_halfWidth = halfWidth;
    m_halfLength = halfLength;
}

void TrafficCaution::look(eng::Engine& engine, double now, glm::vec2 busPosition, glm::vec2 busForward,
                          float busY) {
    m_busPosition = busPosition;
    m_busForward = busForward;
    m_view.survey(engine, now, busY);
}

bool TrafficCaution::roomBehind(float metres) const {
    // The bus's footprint stretched back over the way it would reverse.
    const GroundBox swept{m_busPosition - m_busForward * (0.5f * metres),
                          m_busForward,
                          {m_halfWidth, m_halfLength + 0.5f * metres}};
    for (const TrafficView::Obstacle& ob : m_view.obstacles()) {
        if (ob.failZone &&
            overlap(swept, GroundBox{ob.position, ob.forward, {ob.halfWidth, ob.halfLength}})) {
            return false;
        }
    }
    return true;
}

std::optional<std::pair<std::string, float>> TrafficCaution::nearestAhead(float metres) const {
    std::optional<std::pair<std::string, float>> best;
    for (const TrafficView::Obstacle& ob : m_view.obstacles()) {
        const glm::vec2 rel = ob.position - m_busPosition;
        const float ahead = glm::dot(rel, m_busForward) - m_halfLength;
        if (ahead > -m_halfLength && ahead < metres &&
            std::fabs(glm::dot(rel, leftOf(m_busForward))) < 4.0f && (!best || ahead < best->second)) {
            eng::GameObject* o = ob.object.get();
            best = std::make_pair(o ? o->path() : std::string("?"), ahead);
        }
    }
    return best;
}

std::vector<TrafficCaution::Touch> TrafficCaution::pedestriansTouched(float speedKmh) {
    std::vector<Touch> touched;
    std::unordered_set<uint64_t> touching;
    const GroundBox bus{m_busPosition, m_busForward, {m_halfWidth, m_halfLength}};
    for (const TrafficView::Obstacle& ob : m_view.obstacles()) {
        eng::GameObject* o = ob.object.get();
        if (!ob.pedestrian || !o ||
            !overlap(bus, GroundBox{ob.position, ob.forward, {ob.halfWidth, ob.halfLength}})) {
            continue;
        }
        const uint64_t k = key(*o);
        touching.insert(k);
        // One who walked up to the standing bus was not run into.
        if (std::fabs(speedKmh) >= kTouchingKmh && !m_touching.count(k)) {
            const glm::vec2 rel = ob.position - m_busPosition;
            const bool ahead = glm::dot(rel, m_busForward) * speedKmh > 0.0f;
            touched.push_back(
                {o->path(), ahead && std::fabs(glm::dot(rel, leftOf(m_busForward))) < m_halfWidth});
        }
    }
    m_touching = std::move(touching);
    return touched;
}

bool TrafficCaution::trafficAhead(float metres) const {
    return nearestAhead(metres).has_value();
}

std::optional<Swerve> TrafficCaution::planSwerve(const std::vector<glm::vec2>& path,
                                                 const TrafficView::Block& block, float speedMps) const {
    const TrafficView::Obstacle& ob = *block.obstacle;
    const PathPlace place = placeOnPath(path, ob.position);
    const glm::vec2 n = leftOf(place.tangent);
    const float across = std::fabs(ob.halfLength * glm::dot(ob.forward, n)) +
                         std::fabs(ob.halfWidth * glm::dot(-leftOf(ob.forward), n));
    const float length = std::fabs(ob.halfLength * glm::dot(ob.forward, place.tangent)) +
                         std::fabs(ob.halfWidth * glm::dot(-leftOf(ob.forward), place.tangent));
    if (ob.failZone) {
        return std::nullopt;
    }
    Swerve s;
    s.width = place.left + across + m_halfWidth + kSwerveMargin;
    if (s.width <= 0.0f || s.width > 7.0f) {
        return std::nullopt;
    }
    const float rear = place.along - length, front = place.along + length;
    s.begin = std::max(m_halfLength, rear - kSwerveLeadMetres);
    s.full = std::max(s.begin + 2.0f, rear - 2.0f);
    s.release = front + m_halfLength + 2.0f;
    s.end = s.release + kSwerveTailMetres;
    // Only on a straight stretch: never round a corner or through a junction's turn.
    const glm::vec2 before = pointAlongPath(path, s.begin), after = pointAlongPath(path, s.end);
    const glm::vec2 there = pointAlongPath(path, s.begin + 0.5f * (s.end - s.begin));
    if (glm::dot(unitOr(there - before, {0, 1}), unitOr(after - there, {0, 1})) < kStraightCos) {
        return std::nullopt;
    }
    const std::vector<glm::vec2> round = swervedPath(path, s);
    // Room on the road for the whole bus beside the obstacle, and nobody in the way over there.
    if (m_roads && !m_roads->empty()) {
        for (const glm::vec2& p : round) {
            if (m_roads->clearance(p) < 1) {
                return std::nullopt;
            }
        }
    }
    if (m_view.firstBlock(round, m_halfWidth, m_halfLength, s.end + 30.0f, std::max(speedMps, 4.0f), &ob)) {
        return std::nullopt;
    }
    return s;
}

TrafficCaution::Advice TrafficCaution::advise(std::vector<glm::vec2> path, float speedKmh, double now) {
    Advice advice;
    const float speedMps = std::fabs(speedKmh) / 3.6f;
    const TrafficView::Obstacle* passing = nullptr;
    if (m_passing) {
        // Still round the same obstacle while it stands where it stood and the bus is not past it.
        for (const TrafficView::Obstacle& ob : m_view.obstacles()) {
            if (glm::distance(ob.position, *m_passing) < 1.0f && glm::length(ob.velocity) < 1.0f) {
                passing = &ob;
            }
        }
        const PathPlace place = placeOnPath(path, *m_passing);
        if (!passing || place.along + m_passLength + 4.0f < -m_halfLength) {
            m_passing.reset();
            passing = nullptr;
        } else {
            Swerve s;
            s.width = m_passWidth;
            s.begin = std::max(0.0f, place.along - m_passLength - kSwerveLeadMetres);
            s.full = std::max(s.begin + 2.0f, place.along - m_passLength - 2.0f);
            s.release = std::max(s.full, place.along + m_passLength + m_halfLength + 2.0f);
            s.end = s.release + kSwerveTailMetres;
            path = swervedPath(path, s);
        }
    }
    if (m_pedestrianSince >= 0.0 && now - m_pedestrianSince > kPedestrianCrowdSeconds) {
        m_edgeOnUntil = now + kEdgeOnSeconds;
    }
    const auto block = m_view.firstBlock(path, m_halfWidth, m_halfLength, kWatchMetres, speedMps, passing,
                                         now >= m_edgeOnUntil);
    if (!block) {
        m_waitingSince = -1.0;
        m_pedestrianSince = -1.0;
        advice.path = std::move(path);
        return advice;
    }
    const TrafficView::Obstacle& ob = *block->obstacle;
    if (eng::GameObject* o = ob.object.get()) {
        advice.blocker = o->path();
    }
    const bool standing = glm::length(ob.velocity) < kStandingMps && !block->predicted;
    // Behind a vehicle that stands the bus keeps room to swerve round it.
    const float keep = ob.pedestrian ? kPedestrianGap : standing ? kStandingVehicleGap : kVehicleGap;
    const float room = std::max(0.0f, block->gap - keep);
    const float follow = block->predicted ? 0.0f : std::max(block->speedAlong, 0.0f);
    // Pedestrians step out of the way themselves: the bus brakes for them late but harder.
    const float braking = ob.pedestrian ? kPedestrianDecelerationMps2 : kTrafficDecelerationMps2;
    advice.speedLimitKmh = (follow + std::sqrt(2.0f * braking * room)) * 3.6f;
    if (room <= 0.0f) {
        advice.speedLimitKmh = std::min(advice.speedLimitKmh, follow * 3.6f);
    }
    // Somebody who stays in the way sees the bus only once it moves: inch towards them, short of them.
    if (!ob.pedestrian) {
        m_pedestrianSince = -1.0;
    } else if (m_pedestrianSince < 0.0) {
        m_pedestrianSince = now;
    } else if (now - m_pedestrianSince > kPedestrianPatienceSeconds &&
               (block->predicted || block->gap > kCreepStopMetres)) {
        advice.speedLimitKmh = std::max(advice.speedLimitKmh, kCreepKmh);
    }
    // Standing behind whatever is in the way (the nearest one may change while the bus waits).
    if (speedMps > kBusStandingMps) {
        m_waitingSince = -1.0;
    } else if (m_waitingSince < 0.0) {
        m_waitingSince = now;
    } else if (!passing) {
        const double waited = now - m_waitingSince;
        const bool standingVehicle = standing && !ob.pedestrian && waited > kPatienceSeconds;
        // Too close to swerve, the bus waits: traffic that stands for it makes way by itself soon.
        const bool roomToSwerve = block->gap >= kStandingVehicleGap - 2.0f;
        // A vehicle that waits for the bus while it stands in the bus's way gives way by itself after
        // a few seconds; the bus stays where it is meanwhile (or goes round where there is room).
        if (standingVehicle && roomToSwerve) {
            if (const auto s = planSwerve(path, *block, speedMps)) {
                const PathPlace place = placeOnPath(path, ob.position);
                m_passing = ob.position;
                m_passWidth = s->width;
                m_passLength = std::fabs(ob.halfLength * glm::dot(ob.forward, place.tangent)) +
                               std::fabs(ob.halfWidth * glm::dot(-leftOf(ob.forward), place.tangent));
                m_waitingSince = -1.0;
                advice.path = swervedPath(path, *s);
                return advice;
            }
        }
        if (!advice.backOff && waited > kLongWaitSeconds) {
            // Still nothing: traffic that waits for the bus too (or is wedged against it); back off a
            // little to let it go.
            advice.backOff = true;
            m_waitingSince = -1.0;
        }
    }
    advice.path = std::move(path);
    return advice;
}

} // namespace app
