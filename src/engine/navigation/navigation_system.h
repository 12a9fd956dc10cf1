#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/game_object.h"
#include "engine/navigation/nav_system.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class NavAgent;
class NavMeshCache;

/// Where an area's current navmesh came from.
enum class NavMeshSource : uint8_t { None, Baked, Stored };

/// The last bake of one area: where its mesh came from, the key of its input (empty without a
/// cache), how many surfaces it covers and how long it took.
struct NavMeshInfo {
    NavMeshSource source = NavMeshSource::None;
    std::string key;
    int surfaces = 0;
    double milliseconds = 0.0;
};

/// Puts navigation into the frame loop. When a scene has loaded it makes one navmesh per area from
/// the scene's NavSurface components (logging how long each took) and places the NavAgents that
/// were enabled before; each physics step it advances the crowds by the fixed step and moves every
/// placed agent's object to its agent; when a scene unloads it clears the navmeshes.
///
/// With a NavMeshCache, a navmesh whose input (surfaces, settings, back end) was baked before is
/// loaded from the cache instead of being baked again, and a new bake is stored in it.
///
/// Agents farther than kFullDetailMetres from the main camera (the object tagged "MainCamera") steer
/// in the back end's low detail (NavSystem::setLowDetail), which nobody can see from there; they are
/// back in full detail once within that distance again. Without a main camera every agent has full
/// detail.
///
/// The navigation back end is the program's (RecastNavSystem when it is built with engine_recast);
/// without one a NullNavSystem of this system's own is used, so agents simply stay where they are.
/// The back end must outlive this system, and this system must stay added to the engine for as long
/// as agents use it.
class NavigationSystem final : public EngineSystem {
public:
    static constexpr float kFullDetailMetres = 45.0f;

    /// `backEnd` is not owned; null means no navigation (a NullNavSystem).
    explicit NavigationSystem(NavSystem* backEnd = nullptr);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    void physicsStep(Engine& engine) override;
    void sceneUnloading(Engine& engine) override;
    void sceneLoaded(Engine& engine) override;

    /// Bakes every area from the enabled NavSurfaces of active objects now, or loads the stored bake
    /// of the same input (replacing earlier navmeshes), then places every enabled agent. An area
    /// without surfaces gets no navmesh.
    void bake(Engine& engine);
    /// Baked navmeshes are looked up in and stored into `cache` (not owned; null: always bake).
    void setMeshCache(const NavMeshCache* cache) { m_cache = cache; }
    /// How the area's current navmesh was made.
    const NavMeshInfo& meshInfo(NavArea area) const;
    /// Removes every navmesh; placed agents go off the navmesh until they are placed again.
    void clear();

    /// Settings for the next bake of an area. Defaults: sidewalks are baked for 0.4 m wide
    /// pedestrians, roads for 1 m wide vehicles.
    void setBakeSettings(NavArea area, const NavBakeSettings& settings);
    const NavBakeSettings& bakeSettings(NavArea area) const;

    NavSystem& backEnd() const { return *m_nav; }
    bool hasNavMesh(NavArea area) const { return m_nav->hasNavMesh(area); }
    /// Agents enabled on active objects, placed or not.
    size_t enabledAgentCount() const { return m_agents.size(); }

private:
    friend class NavAgent;
    /// An agent became enabled on an active object: track it and place it at once.
    void attach(NavAgent& agent);
    /// An agent was disabled, deactivated or destroyed.
    void detach(NavAgent& agent);
    /// Puts the agent onto the navmesh near `worldPoint`, keeping its destination; moves its object.
    bool place(NavAgent& agent, const glm::vec3& worldPoint);
    void takeOff(NavAgent& agent, bool forgetDestination);
    void applySpeed(NavAgent& agent);
    void follow(NavAgent& agent, float dtSeconds);
    /// Where the main camera is, if there is one (looked for again now and then while there is none).
    std::optional<glm::vec3> viewPoint(Engine& engine);
    void chooseDetail(NavAgent& agent, const glm::vec3& at, const std::optional<glm::vec3>& view);
    /// Gives the area a navmesh: the stored one for this input when there is one, else a new bake
    /// (then stored).
    void makeNavMesh(NavArea area, const std::vector<NavTriangle>& triangles, int surfaces);

    std::unique_ptr<NavSystem> m_ownNav;
    NavSystem* m_nav = nullptr;
    std::array<NavBakeSettings, navAreaCount> m_settings;
    std::array<NavMeshInfo, navAreaCount> m_info;
    const NavMeshCache* m_cache = nullptr;
    std::vector<NavAgent*> m_agents;
    ObjectRef m_camera;
    uint64_t m_cameraLookFrame = 0;
    bool m_cameraLooked = false;
};

} // namespace eng
