#include "engine/engine_types.h"

#include "engine/core/registry.h"

namespace eng {

void registerEngineTypes(Registry& registry) {
    (void)registry;
}

} // namespace eng
