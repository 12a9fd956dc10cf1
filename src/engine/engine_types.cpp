#include "engine/engine_types.h"

#include "engine/audio/audio_types.h"
#include "engine/core/registry.h"
#include "engine/motion/motion_types.h"
#include "engine/navigation/navigation_types.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "engine/vehicle/vehicle_types.h"

namespace eng {

void registerEngineTypes(Registry& registry) {
    // Each module registers its own components; modules that name another module's type come after it.
    registerAudioTypes(registry);
    registerMotionTypes(registry);
    registerNavigationTypes(registry);
    registerPhysicsTypes(registry);
    registerRenderTypes(registry);
    registerUiTypes(registry);
    registerVehicleTypes(registry);
}

} // namespace eng
