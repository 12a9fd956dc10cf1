#pragma once

namespace eng {
class Registry;

/// Registers every component type of the engine layer.
void registerEngineTypes(Registry& registry);
} // namespace eng
