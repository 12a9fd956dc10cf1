#include "engine/navigation/recast/recast_nav_system.h"
#include "engine/core/log.h"
#include "engine/navigation/recast/nav_mesh_builder.h"
#include "engine/navigation/recast/nav_mesh_data.h"
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <algorithm>
#include <array>
#include <cmath>

namespace eng {

namespace {

struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

constexpr int queryMaxNodes = 2048;
/// A crowd's work in every update grows with its capacity, used or not, so it starts with room for
/// the agents of a street and doubles whenever it is full, up to NavBakeSettings::maxAgents.
constexpr int kFirstCrowdCapacity = 64;
/// The crowd's avoidance set-ups: the agents' own and the cheaper one of agents in low detail.
constexpr unsigned char kFullAvoidance = 0;
constexpr unsigned char kLowDetailAvoidance = 1;

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool positiveFinite(float v) {
    return std::isfinite(v) && v > 0.0f;
}

/// Detour picks the polygon nearest to a point among those whose bounds touch the search box, and the
/// point it gives back can lie far outside the box (a long polygon whose bounds reach into it): only a
/// point inside the box counts as found.
bool insideBox(const glm::vec3& found, const glm::vec3& centre, const glm::vec3& halfExtents) {
    constexpr float kSlack = 1e-3f;
    const glm::vec3 d = glm::abs(found - centre);
    return d.x <= halfExtents.x + kSlack && d.y <= halfExtents.y + kSlack && d.z <= halfExtents.z + kSlack;
}

/// Replaces unusable agent parameters by the defaults, so a bad value cannot poison the crowd.
NavAgentParams sanitized(const NavAgentParams& in) {
    NavAgentParams out = in;
    const NavAgentParams defaults;
    bool changed = false;
    auto fix = [&](float& value, float fallback, bool allowZero) {
        if (!(std::isfinite(value) && (value > 0.0f || (allowZero && value == 0.0f)))) {
            value = fallback;
            changed = true;
        }
    };
    fix(out.radius, defaults.radius, false);
    fix(out.height, defaults.height, false);
    fix(out.maxSpeed, defaults.maxSpeed, true);
    fix(out.maxAcceleration, defaults.maxAcceleration, true);
    fix(out.arrivalDistance, defaults.arrivalDistance, true);
    if (!finite(out.searchHalfExtents) ||
        glm::any(glm::lessThanEqual(out.searchHalfExtents, glm::vec3(0.0f)))) {
        out.searchHalfExtents = defaults.searchHalfExtents;
        changed = true;
    }
    if (changed) {
        logWarning("navigation: invalid agent parameters replaced by defaults");
    }
    return out;
}

/// A crowd of the given capacity with this back end's filter and avoidance set-ups.
CrowdPtr makeCrowd(int capacity, const NavBakeSettings& settings, dtNavMesh* mesh) {
    CrowdPtr crowd(dtAllocCrowd());
    if (!crowd || !crowd->init(capacity, std::max(settings.agentRadius, 0.1f) * 2.0f, mesh)) {
        return nullptr;
    }
    crowd->getEditableFilter(0)->setIncludeFlags(navPolyFlagWalk);
    // A lighter avoidance set-up than Detour's default keeps a crowd step cheap (a few samples per
    // agent) while agents still steer around each other.
    dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(kFullAvoidance);
    avoidance.velBias = 0.5f;
    avoidance.adaptiveDivs = 5;
    avoidance.adaptiveRings = 2;
    avoidance.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(kFullAvoidance, &avoidance);
    // Agents in low detail look at about half as many velocities: one ring of directions at full
    // speed, refined once round the best (never none: two agents meeting head on must still find
    // their way past each other).
    avoidance.adaptiveRings = 1;
    crowd->setObstacleAvoidanceParams(kLowDetailAvoidance, &avoidance);
    return crowd;
}

/// Carries an agent on into another crowd as it is: place, path, velocities and move request. Only
/// what the crowd works out afresh in every update (neighbours, corners) and the walls it knows
/// round the agent (looked up again in the next update) are left behind; a path still being searched
/// for is asked for again.
void carryOn(const dtCrowdAgent& from, dtCrowd& crowd, int index) {
    dtCrowdAgent& to = *crowd.getEditableAgent(index);
    to.state = from.state;
    to.partial = from.partial;
    to.corridor.reset(from.corridor.getFirstPoly(), from.corridor.getPos());
    if (from.corridor.getPathCount() > 0) {
        to.corridor.setCorridor(from.corridor.getTarget(), from.corridor.getPath(),
                                from.corridor.getPathCount());
    }
    to.topologyOptTime = from.topologyOptTime;
    to.desiredSpeed = from.desiredSpeed;
    dtVcopy(to.npos, from.npos);
    dtVcopy(to.disp, from.disp);
    dtVcopy(to.dvel, from.dvel);
    dtVcopy(to.nvel, from.nvel);
    dtVcopy(to.vel, from.vel);
    to.targetState = from.targetState;
    to.targetRef = from.targetRef;
    dtVcopy(to.targetPos, from.targetPos);
    to.targetPathqRef = DT_PATHQ_INVALID;
    to.targetReplan = from.targetReplan;
    to.targetReplanTime = from.targetReplanTime;
    if (from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
        from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) {
        crowd.requestMoveTarget(index, from.targetRef, from.targetPos);
    }
}

/// Moves the first `count` slots of one crowd into an empty one at the same indices (ids name them).
bool moveAgents(dtCrowd& from, dtCrowd& to, int count) {
    // A fresh crowd hands out its slots in order, so adding one agent per slot, free or not, keeps
    // the indices; the stand-ins of free slots go again afterwards.
    const dtCrowdAgentParams standIn = from.getAgent(0)->params;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        const dtCrowdAgent& agent = *from.getAgent(i);
        if (to.addAgent(agent.active ? agent.npos : origin, agent.active ? &agent.params : &standIn) != i) {
            return false;
        }
        if (agent.active) {
            carryOn(agent, to, i);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!from.getAgent(i)->active) {
            to.removeAgent(i);
        }
    }
    return true;
}

} // namespace

struct RecastNavSystem::AreaState {
    NavMeshPtr mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    CrowdPtr crowd;
    dtQueryFilter filter;
    NavBakeSettings settings;
    std::vector<Agent> agents; ///< At their crowd indices.
    std::vector<int> live;     ///< Crowd indices of the agents, in no order.
};

namespace {

// An id's value: the serial number in the high 32 bits, then the area (8 bits) and the crowd index
// (24 bits; a crowd holds far fewer agents).
constexpr int kAreaShift = 24;
constexpr uint64_t kIndexMask = (uint64_t(1) << kAreaShift) - 1;

NavAgentId packId(uint32_t serial, NavArea area, int crowdIndex) {
    return NavAgentId{(uint64_t(serial) << 32) | (uint64_t(area) << kAreaShift) | uint64_t(crowdIndex)};
}

} // namespace

RecastNavSystem::RecastNavSystem() = default;
RecastNavSystem::~RecastNavSystem() = default;

RecastNavSystem::AreaState* RecastNavSystem::areaState(NavArea area) const {
    const size_t index = size_t(area);
    return index < m_areas.size() ? m_areas[index].get() : nullptr;
}

RecastNavSystem::Found RecastNavSystem::find(NavAgentId id) const {
    const uint32_t serial = uint32_t(id.value >> 32);
    const size_t index = size_t(id.value & kIndexMask);
    AreaState* state = areaState(NavArea((id.value >> kAreaShift) & 0xff));
    if (serial == 0 || !state || index >= state->agents.size() || state->agents[index].serial != serial) {
        return {};
    }
    return {state, &state->agents[index], int(index)};
}

bool RecastNavSystem::bake(NavArea area, std::span<const NavTriangle> triangles,
                           const NavBakeSettings& settings) {
    if (size_t(area) >= m_areas.size()) {
        logError("navigation: unknown navigation area {}", int(area));
        return false;
    }
    clear(area);
    NavMeshPtr mesh = buildTiledNavMesh(area, triangles, settings);
    return mesh && install(area, std::move(mesh), settings);
}

std::string RecastNavSystem::navMeshFormat() const {
    return tiledNavMeshFormat();
}

std::vector<uint8_t> RecastNavSystem::saveNavMesh(NavArea area) const {
    const AreaState* state = areaState(area);
    return state ? saveTiledNavMesh(*state->mesh) : std::vector<uint8_t>{};
}

bool RecastNavSystem::loadNavMesh(NavArea area, std::span<const uint8_t> data,
                                  const NavBakeSettings& settings) {
    if (size_t(area) >= m_areas.size()) {
        logError("navigation: unknown navigation area {}", int(area));
        return false;
    }
    clear(area);
    NavMeshPtr mesh = loadTiledNavMesh(data, navAreaName(area));
    return mesh && install(area, std::move(mesh), settings);
}

bool RecastNavSystem::install(NavArea area, NavMeshPtr mesh, const NavBakeSettings& settings) {
    if (settings.maxAgents <= 0) {
        logError("navigation: a crowd needs room for at least one agent; no {} navmesh", navAreaName(area));
        return false;
    }
    auto state = std::make_unique<AreaState>();
    state->settings = settings;
    state->query.reset(dtAllocNavMeshQuery());
    const int capacity = std::min(settings.maxAgents, kFirstCrowdCapacity);
    if (!state->query || dtStatusFailed(state->query->init(mesh.get(), queryMaxNodes)) ||
        !(state->crowd = makeCrowd(capacity, settings, mesh.get()))) {
        logError("navigation: could not set up queries and agents for the {} navmesh", navAreaName(area));
        return false;
    }
    state->agents.resize(size_t(capacity));
    state->filter.setIncludeFlags(navPolyFlagWalk);
    state->filter.setExcludeFlags(0);
    state->mesh = std::move(mesh);
    m_areas[size_t(area)] = std::move(state);
    return true;
}

bool RecastNavSystem::growCrowd(NavArea area, AreaState& state) {
    const int capacity = int(state.agents.size());
    if (capacity >= state.settings.maxAgents) {
        return false;
    }
    const int wider = std::min(capacity * 2, state.settings.maxAgents);
    CrowdPtr crowd = makeCrowd(wider, state.settings, state.mesh.get());
    if (!crowd || !moveAgents(*state.crowd, *crowd, capacity)) {
        logError("navigation: could not make room for more than {} agents on the {} navmesh", capacity,
                 navAreaName(area));
        return false;
    }
    state.crowd = std::move(crowd);
    state.agents.resize(size_t(wider));
    logDebug("navigation: the {} crowd now takes {} agents", navAreaName(area), wider);
    return true;
}

void RecastNavSystem::clear(NavArea area) {
    if (size_t(area) >= m_areas.size()) {
        return;
    }
    // The crowd and query refer to the mesh, so they go first.
    if (m_areas[size_t(area)]) {
        m_agentCount -= m_areas[size_t(area)]->live.size();
        m_areas[size_t(area)]->crowd.reset();
        m_areas[size_t(area)]->query.reset();
        m_areas[size_t(area)].reset();
    }
}

bool RecastNavSystem::hasNavMesh(NavArea area) const {
    return areaState(area) != nullptr;
}

std::optional<glm::vec3> RecastNavSystem::findNearest(NavArea area, const glm::vec3& point,
                                                      const glm::vec3& halfExtents) const {
    AreaState* state = areaState(area);
    if (!state || !finite(point) || !finite(halfExtents)) {
        return std::nullopt;
    }
    const glm::vec3 extents = glm::abs(halfExtents);
    dtPolyRef ref = 0;
    glm::vec3 nearest(0.0f);
    const dtStatus status =
        state->query->findNearestPoly(&point.x, &extents.x, &state->filter, &ref, &nearest.x);
    if (dtStatusFailed(status) || ref == 0 || !insideBox(nearest, point, extents)) {
        return std::nullopt;
    }
    return nearest;
}

float RecastNavSystem::walkableDistance(NavArea area, const glm::vec3& from, const glm::vec3& to) const {
    AreaState* state = areaState(area);
    if (!state || !finite(from) || !finite(to)) {
        return 0.0f;
    }
    const glm::vec3 extents(0.5f, 2.0f, 0.5f);
    dtPolyRef start = 0;
    glm::vec3 onMesh(0.0f);
    if (dtStatusFailed(
            state->query->findNearestPoly(&from.x, &extents.x, &state->filter, &start, &onMesh.x)) ||
        start == 0) {
        return 0.0f;
    }
    const float length = glm::length(glm::vec2(to.x - onMesh.x, to.z - onMesh.z));
    if (length <= 0.0f) {
        return 0.0f;
    }
    float hit = 0.0f;
    glm::vec3 normal(0.0f);
    int visited = 0;
    std::array<dtPolyRef, 64> polys{};
    if (dtStatusFailed(state->query->raycast(start, &onMesh.x, &to.x, &state->filter, &hit, &normal.x,
                                             polys.data(), &visited, static_cast<int>(polys.size())))) {
        return 0.0f;
    }
    // Detour reports FLT_MAX when the ray reaches its end on the navmesh.
    return hit >= 1.0f ? length : std::max(hit, 0.0f) * length;
}

std::optional<NavAgentId> RecastNavSystem::addAgent(NavArea area, const glm::vec3& position,
                                                    const NavAgentParams& requested) {
    AreaState* state = areaState(area);
    if (!state) {
        return std::nullopt;
    }
    const NavAgentParams params = sanitized(requested);
    const std::optional<glm::vec3> start = findNearest(area, position, params.searchHalfExtents);
    if (!start) {
        // Expected when agents are dropped at random spots, so not worth more than a debug line.
        logDebug("navigation: no {} navmesh near ({:.1f}, {:.1f}, {:.1f}); agent not added",
                 navAreaName(area), position.x, position.y, position.z);
        return std::nullopt;
    }

    dtCrowdAgentParams ap{};
    ap.radius = params.radius;
    ap.height = params.height;
    ap.maxAcceleration = params.maxAcceleration;
    ap.maxSpeed = params.maxSpeed;
    ap.collisionQueryRange = params.radius * 12.0f;
    ap.pathOptimizationRange = params.radius * 30.0f;
    ap.separationWeight = 2.0f;
    ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                     DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    ap.obstacleAvoidanceType = kFullAvoidance;
    ap.queryFilterType = 0;
    int index = state->crowd->addAgent(&start->x, &ap);
    if (index < 0 && growCrowd(area, *state)) {
        index = state->crowd->addAgent(&start->x, &ap);
    }
    if (index < 0) {
        logWarning("navigation: the {} crowd is full ({} agents); agent not added", navAreaName(area),
                   state->settings.maxAgents);
        return std::nullopt;
    }

    if (size_t(index) >= state->agents.size()) {
        // Detour never hands out an index beyond the capacity it was given; keep it that way.
        state->crowd->removeAgent(index);
        return std::nullopt;
    }
    Agent& agent = state->agents[size_t(index)];
    agent = Agent{};
    agent.serial = m_nextSerial;
    // Serial 0 marks a free slot.
    m_nextSerial = m_nextSerial == UINT32_MAX ? 1 : m_nextSerial + 1;
    agent.arrivalDistance = params.arrivalDistance;
    agent.searchHalfExtents = params.searchHalfExtents;
    agent.livePosition = int(state->live.size());
    state->live.push_back(index);
    ++m_agentCount;
    return packId(agent.serial, area, index);
}

void RecastNavSystem::removeAgent(NavAgentId id) {
    const Found found = find(id);
    if (!found.agent) {
        return;
    }
    found.state->crowd->removeAgent(found.crowdIndex);
    found.agent->serial = 0;
    // The last live index takes the removed one's place in the list.
    std::vector<int>& live = found.state->live;
    const int moved = live.back();
    live[size_t(found.agent->livePosition)] = moved;
    found.state->agents[size_t(moved)].livePosition = found.agent->livePosition;
    live.pop_back();
    found.agent->livePosition = -1;
    --m_agentCount;
}

bool RecastNavSystem::setDestination(NavAgentId id, const glm::vec3& point) {
    const Found found = find(id);
    if (!found.agent || !finite(point)) {
        return false;
    }
    Agent& agent = *found.agent;
    AreaState* state = found.state;
    dtPolyRef ref = 0;
    glm::vec3 nearest(0.0f);
    const dtStatus status =
        state->query->findNearestPoly(&point.x, &agent.searchHalfExtents.x, &state->filter, &ref, &nearest.x);
    if (dtStatusFailed(status) || ref == 0 || !insideBox(nearest, point, agent.searchHalfExtents)) {
        return false;
    }
    if (!state->crowd->requestMoveTarget(found.crowdIndex, ref, &nearest.x)) {
        return false;
    }
    agent.hasDestination = true;
    agent.destination = nearest;
    return true;
}

void RecastNavSystem::setMaxSpeed(NavAgentId id, float maxSpeed) {
    const Found found = find(id);
    if (!found.agent || !std::isfinite(maxSpeed)) {
        return;
    }
    dtCrowdAgentParams params = found.state->crowd->getAgent(found.crowdIndex)->params;
    params.maxSpeed = std::max(maxSpeed, 0.0f);
    found.state->crowd->updateAgentParameters(found.crowdIndex, &params);
}

namespace {

constexpr unsigned char kSteeringFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;

/// An agent held at zero speed whose wish to move is zero too ends every update with a zero new
/// velocity, with or without the crowd's avoidance and separation; those cost most of a crowd update,
/// so such agents go without them until they may move again. (The crowd works out the wished velocity
/// afresh in each update, limited by the desired speed, which follows the top speed; an agent without a
/// target keeps the last one.)
void steerOnlyAgentsThatMayMove(dtCrowd& crowd, const std::vector<int>& live) {
    for (const int i : live) {
        dtCrowdAgent* a = crowd.getEditableAgent(i);
        const bool still = a->params.maxSpeed == 0.0f && a->desiredSpeed == 0.0f && a->dvel[0] == 0.0f &&
                           a->dvel[1] == 0.0f && a->dvel[2] == 0.0f;
        a->params.updateFlags =
            still ? (a->params.updateFlags & ~kSteeringFlags) : (a->params.updateFlags | kSteeringFlags);
    }
}

} // namespace

void RecastNavSystem::setLowDetail(NavAgentId id, bool low) {
    const Found found = find(id);
    if (!found.agent) {
        return;
    }
    dtCrowdAgentParams& params = found.state->crowd->getEditableAgent(found.crowdIndex)->params;
    params.obstacleAvoidanceType = low ? kLowDetailAvoidance : kFullAvoidance;
    params.updateFlags =
        low ? (params.updateFlags & ~DT_CROWD_OPTIMIZE_VIS) : (params.updateFlags | DT_CROWD_OPTIMIZE_VIS);
}

void RecastNavSystem::update(float dtSeconds) {
    if (!positiveFinite(dtSeconds)) {
        return;
    }
    for (auto& state : m_areas) {
        if (state) {
            steerOnlyAgentsThatMayMove(*state->crowd, state->live);
            state->crowd->update(dtSeconds, nullptr);
        }
    }
}

std::optional<glm::vec3> RecastNavSystem::agentPosition(NavAgentId id) const {
    const Found found = find(id);
    if (!found.agent) {
        return std::nullopt;
    }
    const dtCrowdAgent* a = found.state->crowd->getAgent(found.crowdIndex);
    return glm::vec3(a->npos[0], a->npos[1], a->npos[2]);
}

glm::vec3 RecastNavSystem::agentVelocity(NavAgentId id) const {
    const Found found = find(id);
    if (!found.agent) {
        return glm::vec3(0.0f);
    }
    const dtCrowdAgent* a = found.state->crowd->getAgent(found.crowdIndex);
    return glm::vec3(a->vel[0], a->vel[1], a->vel[2]);
}

namespace {

bool arrived(const dtCrowdAgent& a, const glm::vec3& destination, float arrivalDistance) {
    const glm::vec2 offset(a.npos[0] - destination.x, a.npos[2] - destination.z);
    const float climb = std::abs(a.npos[1] - destination.y);
    return glm::length(offset) <= arrivalDistance && climb <= a.params.height;
}

} // namespace

bool RecastNavSystem::hasReachedDestination(NavAgentId id) const {
    const Found found = find(id);
    if (!found.agent || !found.agent->hasDestination) {
        return false;
    }
    return arrived(*found.state->crowd->getAgent(found.crowdIndex), found.agent->destination,
                   found.agent->arrivalDistance);
}

std::optional<NavAgentState> RecastNavSystem::agentState(NavAgentId id) const {
    const Found found = find(id);
    if (!found.agent) {
        return std::nullopt;
    }
    const dtCrowdAgent& a = *found.state->crowd->getAgent(found.crowdIndex);
    NavAgentState out;
    out.position = glm::vec3(a.npos[0], a.npos[1], a.npos[2]);
    out.velocity = glm::vec3(a.vel[0], a.vel[1], a.vel[2]);
    out.reachedDestination =
        found.agent->hasDestination && arrived(a, found.agent->destination, found.agent->arrivalDistance);
    return out;
}

} // namespace eng
