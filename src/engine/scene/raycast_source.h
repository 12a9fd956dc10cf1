#pragma once
#include <glm/glm.hpp>
#include <optional>

namespace eng {

class GameObject;

/// Answers ray casts against the scene's solid surfaces for components that sit beside or below the
/// physics layer (a camera keeping above the ground). The physics system is one; components find it
/// among the engine's systems (engine.findSystem<RaycastSource>()).
class RaycastSource {
public:
    virtual ~RaycastSource() = default;
    /// The first point of a solid (non-trigger) collider on the segment from `from` to `to`, leaving
    /// out the body that `ignore` is on or under (null: none); nullopt when nothing is hit.
    virtual std::optional<glm::vec3> firstSolidHit(const glm::vec3& from, const glm::vec3& to,
                                                   const GameObject* ignore) const = 0;
};

} // namespace eng
