/*
 * Moves a camera between fixed viewpoints, depending on what blocks its view. choose scores the
 * viewpoints with visibleTargets, which casts rays in world space, and passes the winner to
 * moveTo, which stores the index and places and turns the object. onLateUpdate calls moveTo in
 * between, and looks for a new viewpoint only when the check is due and the current one has lost a
 * target.
 */
#include "engine/render/clear_view_camera.h"

#include "engine/core/engine.h"
#include "engine/scene/raycast_source.h"

namespace eng {

glm::vec3 ClearViewCamera::toWorld(const glm::vec3& local) const {
    const Transform* parent = transform().parent();
    // The w of 1 makes the parent's translation count. Without a parent, local coordinates already
    // are world ones.
    return parent ? glm::vec3(parent->localToWorld() * glm::vec4(local, 1.0f)) : local;
}

int ClearViewCamera::visibleTargets(int viewpoint) const {
    if (viewpoint < 0 || viewpoint >= static_cast<int>(viewpoints.size())) {
        return 0;
    }
    const RaycastSource* rays = engine().findSystem<RaycastSource>();
    // With no ray casts every viewpoint scores full marks, so choose settles on the first.
    if (!rays) {
        return static_cast<int>(targets.size());
    }
    const Transform* parent = transform().parent();
    const GameObject* own = parent ? &parent->gameObject() : nullptr;
    const glm::vec3 eye = toWorld(viewpoints[viewpoint]);
    int seen = 0;
    for (const glm::vec3& t : targets) {
        const glm::vec3 point = toWorld(t);
        // Both ways: a ray that starts inside a solid reports nothing.
        if (!rays->firstSolidHit(eye, point, own) && !rays->firstSolidHit(point, eye, own)) {
            ++seen;
        }
    }
    return seen;
}

void ClearViewCamera::moveTo(int viewpoint) {
    m_index = viewpoint;
    // No viewpoint to use: the index is recorded and the object stays where it is.
    if (viewpoint < 0) {
        return;
    }
    transform().setLocalPosition(viewpoints[viewpoint]);
    // Read after the local position is set, so the look direction starts from the new place.
    const glm::vec3 eye = transform().position();
    const glm::vec3 look = toWorld(lookAt);
    // A target at the eye itself gives no direction to turn to, so the old rotation is kept.
    if (glm::length(look - eye) > 1e-4f) {
        transform().lookAt(look);
    }
}

void ClearViewCamera::choose() {
    int best = viewpoints.empty() ? -1 : 0;
    int bestSeen = -1;
    for (int i = 0; i < static_cast<int>(viewpoints.size()); ++i) {
        const int seen = visibleTargets(i);
        // The first viewpoint that sees everything ends the search, so list order is preference
        // order. With no targets, 0 equals 0 and the first one wins.
        if (seen == static_cast<int>(targets.size())) {
            best = i;
            break;
        }
        // Strictly greater, so a tie keeps the earlier viewpoint: scores 1, 2, 2 out of 3 choose
        // index 1.
        if (seen > bestSeen) {
            best = i;
            bestSeen = seen;
        }
    }
    m_nextCheck = engine().time().unscaledTime() + recheckSeconds;
    moveTo(best);
}

void ClearViewCamera::onEnabled() {
    choose();
}

void ClearViewCamera::onLateUpdate() {
    if (engine().time().unscaledTime() < m_nextCheck) {
        moveTo(m_index); // keep looking at the parent as it settles
        return;
    }
    // A viewpoint that still sees everything is kept, even if an earlier one has become clear,
    // which avoids needless jumps.
    if (m_index < 0 || visibleTargets(m_index) < static_cast<int>(targets.size())) {
        choose();
    } else {
        m_nextCheck = engine().time().unscaledTime() + recheckSeconds;
        moveTo(m_index);
    }
}

void ClearViewCamera::describe(TypeBuilder<ClearViewCamera>& t) {
    t.name("ClearViewCamera").field("viewpoints", &ClearViewCamera::viewpoints);
    t.field("targets", &ClearViewCamera::targets).field("lookAt", &ClearViewCamera::lookAt);
    t.field("recheckSeconds", &ClearViewCamera::recheckSeconds);
    t.op("viewpointIndex", &ClearViewCamera::viewpointIndex).op("choose", &ClearViewCamera::choose);
    t.op("visibleTargets", &ClearViewCamera::visibleTargets);
}

} // namespace eng
