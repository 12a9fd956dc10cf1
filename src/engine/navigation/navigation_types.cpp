/*
 * Hands each navigation component type to the caller's registry through one templated call per
 * type.
 */
#include "engine/navigation/navigation_types.h"

#include "engine/core/registry.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_surface.h"

namespace eng {

void registerNavigationTypes(Registry& registry) {
    registry.add<NavSurface>();
    registry.add<NavAgent>();
}

} // namespace eng
