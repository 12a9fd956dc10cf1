#include "game/traffic/road_hazards.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/traffic_tags.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace game {

namespace {
glm::vec3 flatForward(const eng::Transform& t) {
    glm::vec3 f = t.forward();
    f.y = 0.0f;
    const float length = glm::length(f);
    return length > 1e-4f ? f / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

/// How far a footprint reaches from its middle: half its diagonal.
float halfDiagonal(const RoadHazards::Hazard& h) {
    return std::hypot(h.halfLength, h.halfWidth);
}

uint64_t key(const eng::GameObject& o) {
    return (uint64_t(o.handle().index) << 32) | o.handle().generation;
}

/// The bus's root: the object tagged "Player" that carries the body (its coin pickup shares the tag).
eng::GameObject* findBus(eng::Engine& e) {
    for (eng::GameObject* o : e.findAllWithTag(TrafficTags::kPlayerRoot)) {
        if (o->getComponent<eng::Rigidbody>()) {
            return o;
        }
    }
    return nullptr;
}

/// Faster than this a traffic vehicle has jumped, not driven.
constexpr float kJumpMps = 40.0f;
/// Below this a hazard stands still.
constexpr float kStandingMps = 0.2f;
/// Places along a moving hazard's arc that are checked.
constexpr int kArcSamples = 7;
/// How far in front of a vehicle standing still nobody stays, metres.
constexpr float kStandingReachMetres = 1.0f;
/// Closer than this to a vehicle's footprint somebody is touching it, and is put this much clear.
constexpr float kTouchMetres = 0.1f;
constexpr float kClearOfTouchMetres = 0.35f;
/// A moving vehicle's path is watched at least this far ahead, metres.
constexpr float kMovingReachMetres = 14.0f;
/// Slower than this the bus counts as standing for what is in its way (it inches towards what
/// stays), m/s; the way in front of it is its width and this much either side, from a little
/// behind its nose.
constexpr float kBusStillMps = 1.0f;
constexpr float kBusWayMarginMetres = 0.5f;
constexpr float kNoseOverlapMetres = 1.0f;
constexpr float kBusWayWidening = 0.35f;
/// A vehicle heading within this (cosine) of the bus's heading queues behind it.
constexpr float kQueueSameWayCos = 0.7f;
/// Rounding room for the quick distance test before a hazard's path is followed, metres.
constexpr float kSlackMetres = 0.5f;
} // namespace

const std::vector<RoadHazards::Hazard>& RoadHazards::hazards() {
    if (m_surveyedTick != engine().time().physicsTicks()) {
        survey();
    }
    return m_hazards;
}

void RoadHazards::survey() {
    eng::Engine& e = engine();
    const double now = e.time().time();
    const double dt = now - m_surveyedTime;
    m_surveyedTick = e.time().physicsTicks();
    m_surveyedTime = now;
    m_hazards.clear();
    m_busIndex = -1;
    if (!m_bus) {
        m_bus = findBus(e);
    }
    if (eng::GameObject* bus = m_bus.get(); bus && bus->activeInHierarchy()) {
        Hazard h;
        h.position = bus->transform().position();
        h.forward = flatForward(bus->transform());
        h.halfWidth = busHalfSize.x;
        h.halfLength = busHalfSize.y;
        if (auto* body = bus->getComponent<eng::Rigidbody>()) {
            h.speed = glm::dot(body->velocity(), h.forward);
            h.yawRate = body->angularVelocity().y;
        }
        h.bus = true;
        h.object = bus->handle();
        m_busIndex = static_cast<int>(m_hazards.size());
        m_hazards.push_back(h);
    }
    m_seen.clear();
    m_boxes.restart();
    for (eng::GameObject* o : e.findAllWithTag(TrafficTags::kVehicleTraffic)) {
        const auto* box = m_boxes.of(*o);
        if (!box || !box->enabled()) {
            continue;
        }
        Hazard h;
        const eng::Transform& t = o->transform();
        const glm::vec3 scale = glm::abs(t.localScale());
        h.position = t.transformPoint(box->center);
        h.forward = flatForward(t);
        h.halfWidth = 0.5f * box->size.x * scale.x;
        h.halfLength = 0.5f * box->size.z * scale.z;
        h.object = o->handle();
        const uint64_t k = key(*o);
        const Seen* last = lastSeen(k, m_seen.size());
        Seen seen{h.position, h.forward, {h.halfWidth, h.halfLength}, 0.0f};
        // A footprint of the same size as at the last survey reaches as far as it did then.
        seen.halfDiagonal = last && last->halfSize == seen.halfSize ? last->halfDiagonal : halfDiagonal(h);
        m_seen.push_back({k, seen});
        if (last && dt > 1e-6) {
            h.speed = static_cast<float>(glm::dot(h.position - last->position, h.forward) / dt);
            const glm::vec3& f0 = last->forward;
            const float turn = std::atan2(f0.x * h.forward.z - f0.z * h.forward.x, glm::dot(f0, h.forward));
            h.yawRate = static_cast<float>(-turn / dt);
            // A re-placed vehicle jumps: neither a speed nor a turn.
            if (std::fabs(h.speed) > kJumpMps) {
                h.speed = h.yawRate = 0.0f;
            }
        }
        m_hazards.push_back(h);
    }
    m_last.swap(m_seen);
    m_lastByKeySorted = false;
    m_halfDiagonals.clear();
    size_t vehicle = 0;
    for (const Hazard& h : m_hazards) {
        m_halfDiagonals.push_back(h.bus ? halfDiagonal(h) : m_last[vehicle++].second.halfDiagonal);
    }
}

const RoadHazards::Seen* RoadHazards::lastSeen(uint64_t k, size_t place) {
    if (place < m_last.size() && m_last[place].first == k) {
        return &m_last[place].second;
    }
    if (!m_lastByKeySorted) {
        m_lastByKeySorted = true;
        m_lastByKey.clear();
        for (size_t i = 0; i < m_last.size(); ++i) {
            m_lastByKey.emplace_back(m_last[i].first, i);
        }
        std::sort(m_lastByKey.begin(), m_lastByKey.end());
    }
    const auto it = std::lower_bound(m_lastByKey.begin(), m_lastByKey.end(), std::make_pair(k, size_t(0)));
    return it != m_lastByKey.end() && it->first == k ? &m_last[it->second].second : nullptr;
}

const RoadHazards::Hazard* RoadHazards::bus() {
    hazards();
    return m_busIndex >= 0 ? &m_hazards[static_cast<size_t>(m_busIndex)] : nullptr;
}

const std::vector<float>& RoadHazards::pathReaches() {
    const std::vector<Hazard>& list = hazards();
    if (m_reachesTick == m_surveyedTick && m_reachesFor == glm::vec2(lookAheadSeconds, clearanceMetres)) {
        return m_reaches;
    }
    m_reachesTick = m_surveyedTick;
    m_reachesFor = {lookAheadSeconds, clearanceMetres};
    m_reaches.clear();
    m_arcs.resize(list.size() * kArcSamples);
    m_arcKnown.assign(list.size(), 0);
    for (const Hazard& h : list) {
        const bool moving = std::fabs(h.speed) > kStandingMps;
        // Every place along the arc lies within `reach` of where the hazard is now, and a point in
        // the footprint there within the footprint's half diagonal of that place: a point farther
        // off than both together cannot be in its path.
        const float halfDiagonal =
            std::hypot(h.halfLength + clearanceMetres + kStandingReachMetres, h.halfWidth + clearanceMetres);
        m_reaches.push_back((moving ? pathReach(h) : 0.0f) + halfDiagonal + kSlackMetres);
    }
    return m_reaches;
}

float RoadHazards::pathReach(const Hazard& h) const {
    // Over the way it covers in lookAheadSeconds, but never less than a minimum reach, so that a slow
    // vehicle is seen coming in time too.
    return std::max(std::fabs(h.speed) * lookAheadSeconds, kMovingReachMetres);
}

const RoadHazards::ArcPlace* RoadHazards::arcOf(size_t i) {
    ArcPlace* places = &m_arcs[i * kArcSamples];
    if (m_arcKnown[i]) {
        return places;
    }
    m_arcKnown[i] = 1;
    const Hazard& h = m_hazards[i];
    const bool moving = std::fabs(h.speed) > kStandingMps;
    // Where the hazard will be along the arc it drives now, a few moments ahead.
    glm::vec3 at = h.position;
    float heading = std::atan2(h.forward.x, h.forward.z);
    const int samples = moving ? kArcSamples : 1;
    const float reach = pathReach(h);
    const float travel = h.speed >= 0.0f ? 1.0f : -1.0f;
    for (int k = 0; k < samples; ++k) {
        const glm::vec3 f(std::sin(heading), 0.0f, std::cos(heading));
        places[k] = {at, f, glm::vec3(-f.z, 0.0f, f.x)};
        const float stepMetres = reach / static_cast<float>(kArcSamples - 1);
        const float turn = h.yawRate / std::max(std::fabs(h.speed), kStandingMps) * stepMetres;
        const float mid = heading + 0.5f * turn;
        at += glm::vec3(std::sin(mid), 0.0f, std::cos(mid)) * (travel * stepMetres);
        heading += turn;
    }
    return places;
}

std::optional<RoadHazards::Escape> RoadHazards::escapeFor(const glm::vec3& point) {
    std::optional<Escape> best;
    float bestSeconds = 1e9f;
    const std::vector<float>& farthestOf = pathReaches();
    for (size_t i = 0; i < m_hazards.size(); ++i) {
        const Hazard& h = m_hazards[i];
        if (std::fabs(point.y - h.position.y) > 3.0f) {
            continue;
        }
        const float farthest = farthestOf[i];
        const glm::vec2 offset(point.x - h.position.x, point.z - h.position.z);
        if (glm::dot(offset, offset) > farthest * farthest) {
            continue;
        }
        const bool moving = std::fabs(h.speed) > kStandingMps;
        const int samples = moving ? kArcSamples : 1;
        const float step = pathReach(h) / std::fabs(std::max(std::fabs(h.speed), kStandingMps)) /
                           static_cast<float>(kArcSamples - 1);
        // A vehicle standing still may drive off any moment: nobody stays just in front of it.
        const float front = h.halfLength + clearanceMetres + (moving ? 0.0f : kStandingReachMetres);
        const float back = h.halfLength + clearanceMetres;
        const float halfWidth = h.halfWidth + clearanceMetres;
        const ArcPlace* arc = arcOf(i);
        for (int k = 0; k < samples; ++k) {
            const glm::vec3 rel = point - arc[k].at;
            const float z = glm::dot(rel, arc[k].forward), x = glm::dot(rel, arc[k].right);
            const float seconds = step * static_cast<float>(k);
            if (std::fabs(x) < halfWidth && z < front && z > -back) {
                if (!best || seconds < bestSeconds) {
                    bestSeconds = seconds;
                    best = Escape{arc[k].right * (x >= 0.0f ? 1.0f : -1.0f), halfWidth + 0.7f - std::fabs(x)};
                }
                break;
            }
        }
    }
    return best;
}

bool RoadHazards::near(const glm::vec3& point, float metres) {
    for (const Hazard& h : hazards()) {
        if (glm::distance(glm::vec2(point.x, point.z), glm::vec2(h.position.x, h.position.z)) <
            metres + h.halfLength) {
            return true;
        }
    }
    return false;
}

namespace {
/// Whether two footprints (rectangles on the ground) overlap once `a` is grown by `margin`, given
/// their half diagonals (`reachA` with the margin).
bool footprintsOverlap(const RoadHazards::Hazard& a, const RoadHazards::Hazard& b, float margin, float reachA,
                       float reachB) {
    const glm::vec2 ca(a.position.x, a.position.z), cb(b.position.x, b.position.z);
    if (glm::distance(ca, cb) > reachA + reachB) {
        return false;
    }
    const glm::vec2 fa(a.forward.x, a.forward.z), fb(b.forward.x, b.forward.z);
    const glm::vec2 axes[4] = {fa, {-fa.y, fa.x}, fb, {-fb.y, fb.x}};
    for (const glm::vec2& axis : axes) {
        auto extent = [&](const RoadHazards::Hazard& h, glm::vec2 f, float grow) {
            return std::fabs(glm::dot(f, axis)) * (h.halfLength + grow) +
                   std::fabs(glm::dot(glm::vec2(-f.y, f.x), axis)) * (h.halfWidth + grow);
        };
        if (std::fabs(glm::dot(cb - ca, axis)) > extent(a, fa, margin) + extent(b, fb, 0.0f)) {
            return false;
        }
    }
    return true;
}

bool footprintsOverlap(const RoadHazards::Hazard& a, const RoadHazards::Hazard& b, float margin) {
    return footprintsOverlap(a, b, margin, halfDiagonal(a) + margin, halfDiagonal(b));
}
} // namespace

const RoadHazards::Hazard* RoadHazards::overlapping(const Hazard& probe, float margin, eng::Handle self) {
    hazards();
    const float probeReach = halfDiagonal(probe) + margin;
    for (size_t i = 0; i < m_hazards.size(); ++i) {
        const Hazard& h = m_hazards[i];
        if (!(h.object == self) && std::fabs(h.position.y - probe.position.y) < 3.0f &&
            footprintsOverlap(probe, h, margin, probeReach, m_halfDiagonals[i])) {
            return &h;
        }
    }
    return nullptr;
}

bool RoadHazards::busOverlaps(const Hazard& probe, float margin) {
    const Hazard* h = bus();
    return h && std::fabs(h->position.y - probe.position.y) < 3.0f && footprintsOverlap(probe, *h, margin);
}

std::optional<glm::vec3> RoadHazards::pushedOut(const glm::vec3& point, float radius) {
    for (const Hazard& h : hazards()) {
        if (std::fabs(point.y - h.position.y) > 3.0f) {
            continue;
        }
        const glm::vec3 right(-h.forward.z, 0.0f, h.forward.x);
        const glm::vec3 rel = point - h.position;
        const float z = glm::dot(rel, h.forward), x = glm::dot(rel, right);
        const float overZ = h.halfLength + radius + kTouchMetres - std::fabs(z);
        const float overX = h.halfWidth + radius + kTouchMetres - std::fabs(x);
        if (overZ <= 0.0f || overX <= 0.0f) {
            continue;
        }
        // Out across the nearer side, a little clear of it.
        glm::vec3 out = point;
        if (overX <= overZ) {
            out += right * ((x >= 0.0f ? 1.0f : -1.0f) * (overX + kClearOfTouchMetres));
        } else {
            out += h.forward * ((z >= 0.0f ? 1.0f : -1.0f) * (overZ + kClearOfTouchMetres));
        }
        return out;
    }
    return std::nullopt;
}

bool RoadHazards::busSweepsOver(const Hazard& probe, float margin) {
    if (const Hazard* bus = this->bus(); bus && std::fabs(bus->speed) > kStandingMps) {
        const Hazard& h = *bus;
        // Every place along the arc lies within the bus's travel of where it is now: farther off than
        // that and both footprints' reach (with room for rounding), no place of it comes near.
        const glm::vec2 offset(probe.position.x - h.position.x, probe.position.z - h.position.z);
        const float apart = std::fabs(h.speed) * lookAheadSeconds + halfDiagonal(probe) + margin +
                            halfDiagonal(h) + kSlackMetres;
        if (glm::dot(offset, offset) > apart * apart) {
            return false;
        }
        Hazard at = h;
        float heading = std::atan2(h.forward.x, h.forward.z);
        const float step = lookAheadSeconds / static_cast<float>(kArcSamples - 1);
        const float probeReach = halfDiagonal(probe) + margin, busReach = halfDiagonal(h);
        for (int k = 0; k < kArcSamples; ++k) {
            at.forward = {std::sin(heading), 0.0f, std::cos(heading)};
            if (footprintsOverlap(probe, at, margin, probeReach, busReach)) {
                return true;
            }
            const float mid = heading + 0.5f * h.yawRate * step;
            at.position += glm::vec3(std::sin(mid), 0.0f, std::cos(mid)) * (h.speed * step);
            heading += h.yawRate * step;
        }
    }
    return false;
}

std::optional<RoadHazards::Escape> RoadHazards::outOfStandingBusWay(const Hazard& probe, float reach) {
    if (const Hazard* bus = this->bus()) {
        const Hazard& h = *bus;
        if (std::fabs(h.speed) > kBusStillMps || std::fabs(probe.position.y - h.position.y) > 3.0f) {
            return std::nullopt;
        }
        const glm::vec3 right(-h.forward.z, 0.0f, h.forward.x);
        const glm::vec3 probeRight(-probe.forward.z, 0.0f, probe.forward.x);
        const glm::vec3 rel = probe.position - h.position;
        const float z = glm::dot(rel, h.forward), x = glm::dot(rel, right);
        // How far the probe's footprint reaches along and across the bus's axes.
        const float alongReach = std::fabs(glm::dot(probe.forward, h.forward)) * probe.halfLength +
                                 std::fabs(glm::dot(probeRight, h.forward)) * probe.halfWidth;
        const float acrossReach = std::fabs(glm::dot(probe.forward, right)) * probe.halfLength +
                                  std::fabs(glm::dot(probeRight, right)) * probe.halfWidth;
        // The way widens ahead: the bus may be about to turn.
        const float ahead = std::max(0.0f, z - alongReach - h.halfLength);
        if (z + alongReach > h.halfLength - kNoseOverlapMetres && z - alongReach < h.halfLength + reach &&
            std::fabs(x) - acrossReach < h.halfWidth + kBusWayMarginMetres + kBusWayWidening * ahead) {
            const float out = h.halfWidth + kBusWayMarginMetres + kBusWayWidening * ahead + acrossReach;
            return Escape{right * (x >= 0.0f ? 1.0f : -1.0f), out - std::fabs(x) + kClearOfTouchMetres};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool RoadHazards::againstStandingBus(const glm::vec3& point, float reach) {
    if (const Hazard* bus = this->bus()) {
        const Hazard& h = *bus;
        if (std::fabs(h.speed) <= kBusStillMps && std::fabs(point.y - h.position.y) <= 3.0f) {
            const glm::vec3 right(-h.forward.z, 0.0f, h.forward.x);
            const glm::vec3 rel = point - h.position;
            return std::fabs(glm::dot(rel, h.forward)) < h.halfLength + reach &&
                   std::fabs(glm::dot(rel, right)) < h.halfWidth + reach;
        }
    }
    return false;
}

bool RoadHazards::standingBusAcross(const Hazard& vehicle, float reach) {
    const Hazard* bus = this->bus();
    if (!bus || std::fabs(bus->speed) > kBusStillMps ||
        std::fabs(vehicle.position.y - bus->position.y) > 3.0f ||
        glm::dot(bus->forward, vehicle.forward) > kQueueSameWayCos) {
        return false;
    }
    Hazard ahead = vehicle;
    ahead.halfLength = 0.5f * reach;
    ahead.position = vehicle.position + vehicle.forward * (vehicle.halfLength + 0.5f * reach);
    return footprintsOverlap(ahead, *bus, 0.0f);
}

void RoadHazards::describe(eng::TypeBuilder<RoadHazards>& t) {
    t.name("RoadHazards").field("busHalfSize", &RoadHazards::busHalfSize);
    t.field("lookAheadSeconds", &RoadHazards::lookAheadSeconds);
    t.field("clearanceMetres", &RoadHazards::clearanceMetres);
}

RoadHazards::Hazard RoadHazards::sweptAhead(Hazard footprint, float aheadMetres, float sideMetres) {
    const float half = footprint.halfLength;
    footprint.halfWidth += sideMetres;
    footprint.halfLength = 0.5f * (half + aheadMetres);
    footprint.position += footprint.forward * (0.5f * (half + aheadMetres));
    return footprint;
}

} // namespace game
