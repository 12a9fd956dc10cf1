/*
 * Implements the one stubbed call that speaks up: a bake logs the skipped work and reports
 * failure.
 */
#include "engine/navigation/null_nav_system.h"
#include "engine/core/log.h"

namespace eng {

bool NullNavSystem::bake(NavArea area, std::span<const NavTriangle> triangles, const NavBakeSettings&) {
    logInfo("navigation: no navigation back end, {} navmesh not baked ({} triangles ignored)",
            navAreaName(area), triangles.size());
    return false;
}

} // namespace eng
