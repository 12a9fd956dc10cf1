/*
 * Gives areas their names for log lines and splits a flat, axis-aligned rectangle into two
 * triangles for the bake.
 */
#include "engine/navigation/nav_system.h"

namespace eng {

const char* navAreaName(NavArea area) {
    switch (area) {
    case NavArea::Sidewalk:
        return "sidewalk";
    case NavArea::Road:
        return "road";
    }
    // An enum class can hold a value without an enumerator, such as NavArea(7); it ends up here.
    return "unknown";
}

void appendNavRect(std::vector<NavTriangle>& out, glm::vec2 minXZ, glm::vec2 maxXZ, float y, NavArea area) {
    const glm::vec3 p00(minXZ.x, y, minXZ.y);
    const glm::vec3 p10(maxXZ.x, y, minXZ.y);
    const glm::vec3 p01(minXZ.x, y, maxXZ.y);
    const glm::vec3 p11(maxXZ.x, y, maxXZ.y);
    // Counter-clockwise seen from above, so the face normals point up.
    out.push_back({p00, p01, p11, area});
    out.push_back({p00, p11, p10, area});
}

} // namespace eng
