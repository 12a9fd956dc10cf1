#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <functional>
#include <glm/glm.hpp>
#include <optional>

namespace eng {

/// The chase camera of a driving game: keeps its object `distance` metres behind its target (along
/// the ground), `height` metres above it, and looks at a point `lookAhead` metres in front of the
/// target, `lookHeight` above it. The heading and the height follow with exponential damping (per
/// second; 0 = rigid), so turns swing the camera round smoothly while the distance stays exact. The
/// camera never goes below the ground plus `groundClearance`: the ground is `groundHeight`, or what
/// `groundProbe` reports under the camera when one is set, or, with `raycastGround`, the first
/// solid collider a ray straight down through the camera meets (the target's own body ignored).
///
/// With `keepLineOfSight` the camera never looks through a wall: when a solid collider stands between
/// the target's look point and the camera, the camera moves in front of it (`sightMargin` metres
/// towards the target).
///
/// It follows the target's drawn pose (interpolated between physics steps when a pose source
/// exists), so a fast vehicle does not shake on screen. Runs after every frame's updates.
class FollowCamera : public Component {
public:
    ObjectRef target;
    float distance = 9.0f;
    float height = 3.5f;
    float lookAhead = 4.0f;
    float lookHeight = 1.2f;
    float rotationDamping = 3.0f;
    float heightDamping = 2.0f;
    float groundHeight = 0.0f;
    float groundClearance = 0.5f;
    bool raycastGround = false;
    float snapDistance = 25.0f;
    bool keepLineOfSight = false;
    float sightMargin = 0.4f;
    /// Height of the ground at a point, or nullopt where it is unknown (then groundHeight applies).
    std::function<std::optional<float>(const glm::vec3&)> groundProbe;

    /// Jumps straight to the settled place behind the target. Happens by itself at start and when
    /// the target jumps more than `snapDistance` metres in one frame (placed at a level's start).
    void snap();
    void onStart() override;
    void onLateUpdate() override;
    static void describe(TypeBuilder<FollowCamera>& t);

private:
    bool targetPose(glm::vec3& position, glm::vec3& flatForward) const;
    void place(const glm::vec3& targetPosition, const glm::vec3& targetForward);
    float groundUnder(const glm::vec3& eye, const glm::vec3& targetPosition) const;
    glm::vec3 inSight(const glm::vec3& eye, const glm::vec3& targetPosition) const;

    float m_yawRadians = 0.0f;
    float m_height = 0.0f;
    glm::vec3 m_lastTarget{0.0f};
    bool m_placed = false;
};

} // namespace eng
