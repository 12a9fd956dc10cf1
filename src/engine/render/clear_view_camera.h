#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// A camera that watches something on its parent (a bus's doors) from the first of its `viewpoints`
/// with a clear line of sight: every point of `targets` must be visible from it, checked by ray
/// casts both ways against the solid colliders of the scene (the parent's own body left out), so a
/// wall, a shelter or a building never stands in front. Viewpoints, targets and `lookAt` are in the
/// parent's frame. The parent's body never counts as blocking, so viewpoints belong on the side of
/// the targets. The choice is made when the camera comes on and checked again every
/// `recheckSeconds` while it is on; with no clear viewpoint the one that sees the most targets wins.
class ClearViewCamera : public Component {
public:
    std::vector<glm::vec3> viewpoints;
    std::vector<glm::vec3> targets;
    glm::vec3 lookAt{0.0f};
    float recheckSeconds = 0.25f;

    /// Index of the viewpoint in use (-1 before the first choice).
    int viewpointIndex() const { return m_index; }
    /// How many targets the given viewpoint sees (world ray casts; all of them when nothing answers
    /// ray casts).
    int visibleTargets(int viewpoint) const;
    /// Chooses the viewpoint now and moves there.
    void choose();

    void onEnabled() override;
    void onLateUpdate() override;
    static void describe(TypeBuilder<ClearViewCamera>& t);

private:
    glm::vec3 toWorld(const glm::vec3& local) const;
    void moveTo(int viewpoint);

    int m_index = -1;
    double m_nextCheck = 0.0;
};

} // namespace eng
