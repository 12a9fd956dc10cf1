#pragma once
#include "engine/platform/app_services.h"

#include <SDL.h>

namespace eng {

/// The engine's screen orientation for SDL's display orientation (Unknown where SDL knows none).
ScreenOrientation orientationFromSdl(SDL_DisplayOrientation orientation);

} // namespace eng
