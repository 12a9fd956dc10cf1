#include "game/traffic/road_hazards.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/traffic_tags.h"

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

/// Below this a hazard counts as standing.
constexpr float kStandingMps = 0.5f;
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
        }
        m_hazards.push_back(h);
    }
    std::unordered_map<uint64_t, glm::vec3> positions;
    for (eng::GameObject* o : e.findAllWithTag(TrafficTags::kVehicleTraffic)) {
        const auto* box = o->getComponent<eng::BoxCollider>();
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
        const uint64_t k = key(*o);
        positions[k] = h.position;
        if (auto it = m_lastPositions.find(k); it != m_lastPositions.end() && dt > 1e-6) {
            h.speed = static_cast<float>(glm::dot(h.position - it->second, h.forward) / dt);
        }
        m_hazards.push_back(h);
    }
    m_lastPositions = std::move(positions);
}

std::optional<RoadHazards::Escape> RoadHazards::escapeFor(const glm::vec3& point) {
    std::optional<Escape> best;
    float bestReach = 1e9f;
    for (const Hazard& h : hazards()) {
        const glm::vec3 right(-h.forward.z, 0.0f, h.forward.x);
        const glm::vec3 rel = point - h.position;
        if (std::fabs(rel.y) > 3.0f) {
            continue;
        }
        const float z = glm::dot(rel, h.forward);
        const float x = glm::dot(rel, right);
        const bool moving = std::fabs(h.speed) > kStandingMps;
        const float margin = moving ? clearanceMetres : 0.3f;
        const float front = h.halfLength + margin + std::max(h.speed, 0.0f) * lookAheadSeconds;
        const float back = h.halfLength + margin + std::max(-h.speed, 0.0f) * lookAheadSeconds;
        const float halfWidth = h.halfWidth + margin;
        if (std::fabs(x) >= halfWidth || z >= front || z <= -back) {
            continue;
        }
        // The nearest danger first: how far the hazard still has to come to get here.
        const float reach = h.speed >= 0.0f ? z - h.halfLength : -z - h.halfLength;
        if (best && reach >= bestReach) {
            continue;
        }
        bestReach = reach;
        const float side = x >= 0.0f ? 1.0f : -1.0f;
        best = Escape{right * side, halfWidth + 0.7f - std::fabs(x)};
    }
    return best;
}

void RoadHazards::describe(eng::TypeBuilder<RoadHazards>& t) {
    t.name("RoadHazards").field("busHalfSize", &RoadHazards::busHalfSize);
    t.field("lookAheadSeconds", &RoadHazards::lookAheadSeconds);
    t.field("clearanceMetres", &RoadHazards::clearanceMetres);
}

} // namespace game
