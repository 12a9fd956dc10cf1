/*
 * Adds the motion component types to the caller's registry, one add call per type, so another such
 * component needs its own line here too.
 */
#include "engine/motion/motion_types.h"

#include "engine/core/registry.h"
#include "engine/motion/animator.h"
#include "engine/motion/simple_animation.h"
#include "engine/motion/spline_mover.h"
#include "engine/motion/tween.h"
#include "engine/motion/waypoint_path.h"

namespace eng {

void registerMotionTypes(Registry& registry) {
    registry.add<WaypointPath>();
    registry.add<SplineMover>();
    registry.add<TweenRunner>();
    registry.add<Animator>();
    registry.add<SimpleAnimation>();
}

} // namespace eng
