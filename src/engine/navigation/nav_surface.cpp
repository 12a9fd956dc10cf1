/*
 * Turns a surface component's rectangle into two world-space triangles for the bake: the fields
 * are checked, the four corners go through the object's transform, and both triangles are appended
 * only if every corner came out finite.
 */
#include "engine/navigation/nav_surface.h"

#include "engine/core/log.h"

#include <cmath>

namespace eng {

namespace {
bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

void NavSurface::appendTriangles(std::vector<NavTriangle>& out) const {
    // Checked first because NavigationSystem::bake uses the area of an accepted surface as an
    // array index.
    if (size_t(area) >= navAreaCount) {
        logError("navigation: surface '{}' has unknown area {}; it is not walkable", gameObject().path(),
                 int(area));
        return;
    }
    if (!(std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0.0f && size.y > 0.0f) ||
        !std::isfinite(height)) {
        logError("navigation: surface '{}' has an unusable size ({}, {}) or height {}; it is not walkable",
                 gameObject().path(), size.x, size.y, height);
        return;
    }
    const Transform& t = transform();
    const glm::vec2 half = size * 0.5f;
    const glm::vec3 p00 = t.transformPoint({-half.x, height, -half.y});
    const glm::vec3 p10 = t.transformPoint({half.x, height, -half.y});
    const glm::vec3 p01 = t.transformPoint({-half.x, height, half.y});
    const glm::vec3 p11 = t.transformPoint({half.x, height, half.y});
    // Valid fields can still give infinite or NaN corners through the transform. Testing before
    // the first push_back means a rejected surface leaves the list unchanged.
    if (!finite(p00) || !finite(p10) || !finite(p01) || !finite(p11)) {
        logError("navigation: surface '{}' has a broken transform; it is not walkable", gameObject().path());
        return;
    }
    // Same winding as appendNavRect; the baker accepts either, so mirrored scales are fine too.
    out.push_back({p00, p01, p11, area});
    out.push_back({p00, p11, p10, area});
}

} // namespace eng
