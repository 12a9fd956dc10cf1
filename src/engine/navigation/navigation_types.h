#pragma once

namespace eng {
class Registry;

/// Registers the navigation components: NavSurface and NavAgent.
void registerNavigationTypes(Registry& registry);
} // namespace eng
