#pragma once
#include "engine/core/engine_system.h"
#include "engine/navigation/nav_system.h"

#include <array>
#include <memory>
#include <vector>

namespace eng {

class NavAgent;

/// Puts navigation into the frame loop. When a scene has loaded it bakes one navmesh per area from
/// the scene's NavSurface components (logging how long each bake took) and places the NavAgents that
/// were enabled before the bake; each physics step it advances the crowds by the fixed step and moves
/// every placed agent's object to its agent; when a scene unloads it clears the navmeshes.
///
/// The navigation back end is the program's (RecastNavSystem when it is built with engine_recast);
/// without one a NullNavSystem of this system's own is used, so agents simply stay where they are.
/// The back end must outlive this system, and this system must stay added to the engine for as long
/// as agents use it.
class NavigationSystem final : public EngineSystem {
public:
    /// `backEnd` is not owned; null means no navigation (a NullNavSystem).
    explicit NavigationSystem(NavSystem* backEnd = nullptr);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    void physicsStep(Engine& engine) override;
    void sceneUnloading(Engine& engine) override;
    void sceneLoaded(Engine& engine) override;

    /// Bakes every area from the enabled NavSurfaces of active objects now (replacing earlier
    /// navmeshes), then places every enabled agent. An area without surfaces gets no navmesh.
    void bake(Engine& engine);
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

    std::unique_ptr<NavSystem> m_ownNav;
    NavSystem* m_nav = nullptr;
    std::array<NavBakeSettings, navAreaCount> m_settings;
    std::vector<NavAgent*> m_agents;
};

} // namespace eng
