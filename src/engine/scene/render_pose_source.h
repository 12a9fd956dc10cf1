#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

class GameObject;

/// Supplies the poses objects are drawn at when they differ from their transforms. A fixed-step
/// simulation reports each moving body's pose interpolated between its last two steps, so motion
/// looks smooth at any frame rate while game logic keeps seeing the simulated pose. The render
/// system uses the source it is given (RenderSystem::setPoseSource), or else an engine system that
/// also derives from this interface.
class RenderPoseSource {
public:
    using Visitor = std::function<void(const GameObject& object, const glm::vec3& worldPosition,
                                       const glm::quat& worldRotation)>;
    virtual ~RenderPoseSource() = default;
    /// Calls `visit` for every object to be drawn somewhere other than at its transform's world pose,
    /// with the world position and rotation to draw it at; its descendants move along with it.
    /// `alpha` is the fraction of a fixed step elapsed since the last step (Time::physicsAlpha).
    virtual void forEachRenderPose(float alpha, const Visitor& visit) const = 0;
};

} // namespace eng
