/*
 * Keeps the scene's agents and the navigation back end in step. A bake gathers the surfaces'
 * triangles, loads or bakes a mesh for each area that has surfaces, and places the tracked agents.
 * A physics step first hands moved objects, speeds and detail to the back end, then advances its
 * crowds once, then copies positions and headings back to the objects. An agent's m_id links it to
 * the back end and is null while it is off the mesh, whereas m_agents lists it either way. Agents
 * are taken off before their mesh is dropped, so no old id is kept.
 */
#include "engine/navigation/navigation_system.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_mesh_cache.h"
#include "engine/navigation/nav_surface.h"
#include "engine/navigation/null_nav_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace eng {

namespace {

/// Turns `current` (radians about +Y) towards `target` by at most maxStep, the short way round.
float turnTowards(float current, float target, float maxStep) {
    // The remainder lies within half a turn either way. From 3.0 to -3.0 the plain difference is
    // -6.0, but the remainder is about +0.28, so the turn crosses the half-turn mark instead of
    // going all the way back.
    float delta = std::remainder(target - current, glm::two_pi<float>());
    return current + std::clamp(delta, -maxStep, maxStep);
}

/// Below this speed the direction of travel is too noisy to turn to.
constexpr float kMinTurnSpeed = 0.05f;

constexpr const char* kMainCameraTag = "MainCamera";
/// Frames between two looks for a main camera while there is none.
constexpr uint64_t kCameraLookFrames = 30;
/// An agent in low detail comes back to full detail this much nearer than it left it, so that one
/// walking along the border does not switch back and forth.
constexpr float kDetailHysteresisMetres = 3.0f;

} // namespace

NavigationSystem::NavigationSystem(NavSystem* backEnd) : m_nav(backEnd) {
    // m_nav is non-null from here on, which lets the other methods and backEnd() use it without a
    // test.
    if (!m_nav) {
        m_ownNav = std::make_unique<NullNavSystem>();
        m_nav = m_ownNav.get();
    }
    m_settings[size_t(NavArea::Road)].agentRadius = 1.0f;
}

NavigationSystem::~NavigationSystem() {
    for (NavAgent* agent : m_agents) {
        // This calls into the back end, so the back end must still exist here. The agents' raw
        // pointer to this system is then cleared, as it would dangle.
        takeOff(*agent, true);
        agent->m_system = nullptr;
    }
    m_agents.clear();
}

void NavigationSystem::setBakeSettings(NavArea area, const NavBakeSettings& settings) {
    if (size_t(area) >= navAreaCount) {
        logError("navigation: bake settings for unknown area {} ignored", int(area));
        return;
    }
    m_settings[size_t(area)] = settings;
}

const NavBakeSettings& NavigationSystem::bakeSettings(NavArea area) const {
    // An unknown area gets the last area's settings instead of an index past the end.
    return m_settings[std::min(size_t(area), navAreaCount - 1)];
}

void NavigationSystem::bake(Engine& engine) {
    // Baking drops the back end's agents, so take ours off first and put them back afterwards.
    for (NavAgent* agent : m_agents) {
        // Destinations are forgotten too, so agents put back at the end have no path until they
        // are given a new one.
        takeOff(*agent, true);
    }
    std::vector<NavTriangle> triangles;
    std::array<int, navAreaCount> surfaces{};
    engine.forEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed()) {
            return;
        }
        // Agents enabled before this system was added to the engine join now.
        for (NavAgent* a : o.getComponents<NavAgent>()) {
            // An agent that already has a system is in a list, so this test keeps it from being
            // added twice.
            if (!a->m_system && a->isActiveAndEnabled()) {
                m_agents.push_back(a);
                a->m_system = this;
            }
        }
        for (NavSurface* s : o.getComponents<NavSurface>()) {
            if (s->enabled()) {
                const size_t before = triangles.size();
                s->appendTriangles(triangles);
                // Only a surface that added triangles is counted. One with an unknown area adds
                // none, so s->area is a valid index inside this branch.
                if (triangles.size() > before) {
                    ++surfaces[size_t(s->area)];
                }
            }
        }
    });
    // Runs after all surfaces are collected, because each area's key and bake take the triangles
    // of every area. Clearing first leaves an area whose surfaces are gone without a mesh.
    for (size_t i = 0; i < navAreaCount; ++i) {
        m_nav->clear(NavArea(i));
        m_info[i] = NavMeshInfo{};
        if (surfaces[i] > 0) {
            makeNavMesh(NavArea(i), triangles, surfaces[i]);
        }
    }
    // Placing moves objects only; agents attach and detach through hooks, which do not run here.
    for (NavAgent* agent : m_agents) {
        if (agent->isActiveAndEnabled()) {
            place(*agent, agent->transform().position());
        }
    }
}

void NavigationSystem::makeNavMesh(NavArea area, const std::vector<NavTriangle>& triangles, int surfaces) {
    const size_t i = size_t(area);
    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    NavMeshInfo& info = m_info[i];
    info.surfaces = surfaces;
    // Stays empty without a cache or when the back end cannot save. The key then stays empty as
    // well, which also skips the store at the end.
    const std::string format = m_cache ? m_nav->navMeshFormat() : std::string();
    if (!format.empty()) {
        info.key = NavMeshCache::key(format, area, triangles, m_settings[i]);
        // A missing file and data the back end refuses both fall through to a new bake, whose
        // result is then stored under the same key.
        if (auto stored = m_cache->load(area, info.key);
            stored && m_nav->loadNavMesh(area, *stored, m_settings[i])) {
            info.source = NavMeshSource::Stored;
            info.milliseconds = elapsedMs();
            logInfo("navigation: loaded the stored {} navmesh of {} surface(s) in {:.1f} ms",
                    navAreaName(area), surfaces, info.milliseconds);
            return;
        }
    }
    // After a failed bake the source stays None, though the surface count and any key remain in
    // the info.
    if (!m_nav->bake(area, triangles, m_settings[i])) {
        return;
    }
    info.source = NavMeshSource::Baked;
    // Counted from the top of the method, so it includes making the key and any failed load, but
    // not the store below.
    info.milliseconds = elapsedMs();
    logInfo("navigation: baked the {} navmesh from {} surface(s) in {:.1f} ms", navAreaName(area), surfaces,
            info.milliseconds);
    if (!info.key.empty()) {
        m_cache->store(area, info.key, m_nav->saveNavMesh(area));
    }
}

const NavMeshInfo& NavigationSystem::meshInfo(NavArea area) const {
    return m_info[std::min(size_t(area), navAreaCount - 1)];
}

void NavigationSystem::clear() {
    // The agents stay in m_agents, so the next bake can place them again.
    for (NavAgent* agent : m_agents) {
        takeOff(*agent, true);
    }
    for (size_t i = 0; i < navAreaCount; ++i) {
        m_nav->clear(NavArea(i));
        m_info[i] = NavMeshInfo{};
    }
}

void NavigationSystem::sceneUnloading(Engine&) {
    clear();
}

void NavigationSystem::sceneLoaded(Engine& engine) {
    bake(engine);
}

void NavigationSystem::attach(NavAgent& agent) {
    if (std::find(m_agents.begin(), m_agents.end(), &agent) == m_agents.end()) {
        m_agents.push_back(&agent);
    }
    agent.m_system = this;
    // The result may be ignored: an agent that finds no navmesh stays tracked and is tried again
    // by the next bake.
    place(agent, agent.transform().position());
}

void NavigationSystem::detach(NavAgent& agent) {
    takeOff(agent, true);
    m_agents.erase(std::remove(m_agents.begin(), m_agents.end(), &agent), m_agents.end());
    agent.m_system = nullptr;
}

bool NavigationSystem::place(NavAgent& agent, const glm::vec3& worldPoint) {
    // Keeps the path flags, so that an agent that is moved or placed again can be sent on to its
    // old destination below.
    takeOff(agent, false);
    if (size_t(agent.area) >= navAreaCount) {
        logError("navigation: agent '{}' has unknown area {}; it stays off the navmesh",
                 agent.gameObject().path(), int(agent.area));
        agent.m_hasPath = agent.m_hasDestination = false;
        return false;
    }
    if (!m_nav->hasNavMesh(agent.area)) {
        agent.m_hasPath = false;
        return false;
    }
    const std::optional<NavAgentId> id = m_nav->addAgent(agent.area, worldPoint, agent.params());
    const std::optional<glm::vec3> at = id ? m_nav->agentPosition(*id) : std::nullopt;
    if (!at) {
        agent.m_hasPath = false;
        return false;
    }
    agent.m_id = *id;
    agent.m_lowDetail = false;
    // Records the speed the back end was just given through params(), so that applySpeed can tell
    // whether it must change; an agent without a path is then set to zero.
    agent.m_appliedSpeed = agent.params().maxSpeed;
    agent.transform().setPosition(*at);
    // Read back from the transform, since this is the value physicsStep compares with to notice
    // that something else moved the object.
    agent.m_syncedPosition = agent.transform().position();
    if (agent.m_hasPath && !m_nav->setDestination(agent.m_id, agent.m_destination)) {
        agent.m_hasPath = false;
    }
    applySpeed(agent);
    return true;
}

void NavigationSystem::takeOff(NavAgent& agent, bool forgetDestination) {
    if (!agent.m_id.isNull()) {
        m_nav->removeAgent(agent.m_id);
        agent.m_id = NavAgentId{};
    }
    if (forgetDestination) {
        agent.m_hasPath = false;
        agent.m_hasDestination = false;
    }
}

void NavigationSystem::applySpeed(NavAgent& agent) {
    // An agent without a path is held at zero speed, so that it stops at its stopping distance
    // instead of creeping on to the exact target point.
    const float wanted = agent.m_hasPath && std::isfinite(agent.speed) ? std::max(agent.speed, 0.0f) : 0.0f;
    // The back end is called only on a change. A negative or non-finite speed has become 0 above,
    // so NaN cannot make this test true in every step.
    if (wanted != agent.m_appliedSpeed) {
        m_nav->setMaxSpeed(agent.m_id, wanted);
        agent.m_appliedSpeed = wanted;
    }
}

void NavigationSystem::physicsStep(Engine& engine) {
    if (m_agents.empty()) {
        return;
    }
    const float dt = float(engine.time().fixedDeltaTime());
    const std::optional<glm::vec3> view = viewPoint(engine);
    // Placing never runs component hooks, so the list cannot change inside these loops.
    for (NavAgent* agent : m_agents) {
        if (!agent->isOnNavMesh() || agent->isDestroyed()) {
            continue;
        }
        const glm::vec3 now = agent->transform().position();
        // Something else moved the object since the last step. A large move places the agent anew
        // at that spot; a smaller one is overwritten by follow.
        if (glm::distance(now, agent->m_syncedPosition) > NavAgent::kWarpDistanceMeters) {
            if (!place(*agent, now)) {
                continue;
            }
        }
        applySpeed(*agent);
        chooseDetail(*agent, now, view);
    }
    // Comes after every agent's speed and detail are set and before any result is read, so all
    // agents move by the same single step.
    m_nav->update(dt);
    for (NavAgent* agent : m_agents) {
        if (agent->isOnNavMesh() && !agent->isDestroyed()) {
            follow(*agent, dt);
        }
    }
}

std::optional<glm::vec3> NavigationSystem::viewPoint(Engine& engine) {
    GameObject* camera = m_camera.get();
    if (!camera || !camera->activeInHierarchy()) {
        const uint64_t frame = engine.time().frameCount();
        // Limits the search by tag: after a look at frame 100 the next comes at frame 130 at the
        // earliest. m_cameraLooked lets the very first look happen at any frame number.
        if (!m_cameraLooked || frame - m_cameraLookFrame >= kCameraLookFrames) {
            m_cameraLooked = true;
            m_cameraLookFrame = frame;
            m_camera = engine.findWithTag(kMainCameraTag);
            camera = m_camera.get();
        }
        if (!camera || !camera->activeInHierarchy()) {
            return std::nullopt;
        }
    }
    return camera->transform().position();
}

void NavigationSystem::chooseDetail(NavAgent& agent, const glm::vec3& at,
                                    const std::optional<glm::vec3>& view) {
    bool low = false;
    if (view) {
        const glm::vec3 offset = at - *view;
        // Full detail ends beyond 45 m and returns at 42 m, so an agent at 43 m keeps whichever it
        // has. Squared distances are compared, which avoids a square root.
        const float border =
            agent.m_lowDetail ? kFullDetailMetres - kDetailHysteresisMetres : kFullDetailMetres;
        low = glm::dot(offset, offset) > border * border;
    }
    if (low != agent.m_lowDetail) {
        m_nav->setLowDetail(agent.m_id, low);
        agent.m_lowDetail = low;
    }
}

void NavigationSystem::follow(NavAgent& agent, float dtSeconds) {
    const std::optional<NavAgentState> state = m_nav->agentState(agent.m_id);
    // The back end no longer knows this agent, so the id is dropped and later steps do not ask for
    // it again.
    if (!state) {
        agent.m_id = NavAgentId{};
        agent.m_hasPath = false;
        return;
    }
    Transform& t = agent.transform();
    // Placed and turned before anything reads the new place, so that the object's subtree is
    // marked moved once.
    t.setPosition(state->position);
    const glm::vec2 flat(state->velocity.x, state->velocity.z);
    if (glm::length(flat) > kMinTurnSpeed && agent.angularSpeed > 0.0f && std::isfinite(agent.angularSpeed)) {
        const glm::vec3 forward = t.forward();
        // Yaw about +Y, with x before z: travel along +Z gives 0 and along +X a quarter turn.
        // flat.y holds the z velocity.
        const float target = std::atan2(flat.x, flat.y);
        // An object facing almost straight up or down has no usable heading, so it takes the
        // target at once.
        const float current =
            glm::length(glm::vec2(forward.x, forward.z)) > 1e-4f ? std::atan2(forward.x, forward.z) : target;
        // At 120 degrees per second and a step of 0.02 s the object turns by at most 2.4 degrees.
        const float yaw = turnTowards(current, target, glm::radians(agent.angularSpeed) * dtSeconds);
        // Replaces the whole rotation, so any pitch or roll the object had is lost.
        t.setRotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    }
    // Taken after the move, so that the next step does not mistake it for a move from outside.
    agent.m_syncedPosition = t.position();

    // Arrival ends the path, and applySpeed then holds the agent at zero speed.
    if (agent.m_hasPath && state->reachedDestination) {
        agent.m_hasPath = false;
        applySpeed(agent);
    }
}

} // namespace eng
