#pragma once

namespace eng {

class Registry;

/// Registers the motion components: WaypointPath, SplineMover, TweenRunner, Animator and
/// SimpleAnimation.
void registerMotionTypes(Registry& registry);

} // namespace eng
