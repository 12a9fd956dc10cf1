#pragma once
#include "engine/navigation/nav_system.h"
#include "engine/navigation/recast/nav_mesh_builder.h"
#include <array>
#include <memory>
#include <unordered_map>

namespace eng {

/// NavSystem on Recast (tiled navmesh baking) and Detour (queries, DetourCrowd agents): one navmesh,
/// query object and crowd per area. Detour types stay inside the implementation so that code wiring
/// this back end in does not need the Recast include path.
class RecastNavSystem final : public NavSystem {
public:
    RecastNavSystem();
    ~RecastNavSystem() override;
    RecastNavSystem(const RecastNavSystem&) = delete;
    RecastNavSystem& operator=(const RecastNavSystem&) = delete;

    bool bake(NavArea area, std::span<const NavTriangle> triangles, const NavBakeSettings& settings) override;
    void clear(NavArea area) override;
    bool hasNavMesh(NavArea area) const override;
    std::string navMeshFormat() const override;
    std::vector<uint8_t> saveNavMesh(NavArea area) const override;
    bool loadNavMesh(NavArea area, std::span<const uint8_t> data, const NavBakeSettings& settings) override;
    std::optional<glm::vec3> findNearest(NavArea area, const glm::vec3& point,
                                         const glm::vec3& halfExtents) const override;
    float walkableDistance(NavArea area, const glm::vec3& from, const glm::vec3& to) const override;
    std::optional<NavAgentId> addAgent(NavArea area, const glm::vec3& position,
                                       const NavAgentParams& params) override;
    void removeAgent(NavAgentId id) override;
    bool setDestination(NavAgentId id, const glm::vec3& point) override;
    void setMaxSpeed(NavAgentId id, float maxSpeed) override;
    void update(float dtSeconds) override;
    std::optional<glm::vec3> agentPosition(NavAgentId id) const override;
    glm::vec3 agentVelocity(NavAgentId id) const override;
    bool hasReachedDestination(NavAgentId id) const override;
    size_t agentCount() const override { return m_agents.size(); }

private:
    struct AreaState;
    struct Agent {
        NavArea area = NavArea::Sidewalk;
        int crowdIndex = -1;
        bool hasDestination = false;
        glm::vec3 destination{0.0f};
        float arrivalDistance = 0.0f;
        glm::vec3 searchHalfExtents{0.0f};
    };

    /// Puts a baked or loaded mesh to use for the area, with its queries and crowd.
    bool install(NavArea area, NavMeshPtr mesh, const NavBakeSettings& settings);
    AreaState* areaState(NavArea area) const;
    const Agent* findAgent(NavAgentId id) const;
    void dropAgentsOf(NavArea area);

    std::array<std::unique_ptr<AreaState>, navAreaCount> m_areas;
    std::unordered_map<uint32_t, Agent> m_agents;
    uint32_t m_nextId = 1;
};

} // namespace eng
