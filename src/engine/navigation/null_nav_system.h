#pragma once
#include "engine/navigation/nav_system.h"

namespace eng {

/// Navigation without navmeshes, for tests and headless runs without the Recast back end: nothing is
/// baked and every agent is refused, so agents stay wherever they were placed.
class NullNavSystem final : public NavSystem {
public:
    bool bake(NavArea area, std::span<const NavTriangle> triangles, const NavBakeSettings& settings) override;
    void clear(NavArea) override {}
    bool hasNavMesh(NavArea) const override { return false; }
    std::optional<glm::vec3> findNearest(NavArea, const glm::vec3&, const glm::vec3&) const override {
        return std::nullopt;
    }
    float walkableDistance(NavArea, const glm::vec3&, const glm::vec3&) const override { return 0.0f; }
    std::optional<NavAgentId> addAgent(NavArea, const glm::vec3&, const NavAgentParams&) override {
        return std::nullopt;
    }
    void removeAgent(NavAgentId) override {}
    bool setDestination(NavAgentId, const glm::vec3&) override { return false; }
    void setMaxSpeed(NavAgentId, float) override {}
    void update(float) override {}
    std::optional<glm::vec3> agentPosition(NavAgentId) const override { return std::nullopt; }
    glm::vec3 agentVelocity(NavAgentId) const override { return glm::vec3(0.0f); }
    bool hasReachedDestination(NavAgentId) const override { return false; }
    size_t agentCount() const override { return 0; }
};

} // namespace eng
