#pragma once
#include "engine/navigation/nav_system.h"
#include "engine/navigation/recast/nav_mesh_builder.h"
#include <array>
#include <memory>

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
    void setLowDetail(NavAgentId id, bool low) override;
    void update(float dtSeconds) override;
    std::optional<glm::vec3> agentPosition(NavAgentId id) const override;
    glm::vec3 agentVelocity(NavAgentId id) const override;
    bool hasReachedDestination(NavAgentId id) const override;
    std::optional<NavAgentState> agentState(NavAgentId id) const override;
    size_t agentCount() const override { return m_agentCount; }

private:
    struct AreaState;
    /// An agent's own data, kept in its area at its crowd index. An id carries the area, the crowd
    /// index and a serial number; the slot's serial tells whether the id is still the slot's agent.
    struct Agent {
        uint32_t serial = 0;   ///< 0: the slot is free.
        int livePosition = -1; ///< Where the crowd index stands in its area's list of live agents.
        bool hasDestination = false;
        glm::vec3 destination{0.0f};
        float arrivalDistance = 0.0f;
        glm::vec3 searchHalfExtents{0.0f};
    };

    /// Puts a baked or loaded mesh to use for the area, with its queries and crowd.
    bool install(NavArea area, NavMeshPtr mesh, const NavBakeSettings& settings);
    AreaState* areaState(NavArea area) const;
    /// Gives the area's crowd twice the room (within its bake settings' maxAgents), keeping every
    /// agent at its index; false when it may not grow.
    bool growCrowd(NavArea area, AreaState& state);
    /// The agent of an id with its area, or {null, null} for an unknown or removed agent.
    struct Found {
        AreaState* state = nullptr;
        Agent* agent = nullptr;
        int crowdIndex = -1;
    };
    Found find(NavAgentId id) const;

    std::array<std::unique_ptr<AreaState>, navAreaCount> m_areas;
    size_t m_agentCount = 0;
    uint32_t m_nextSerial = 1;
};

} // namespace eng
