#include "engine/platform/sdl/sdl_orientation.h"

namespace eng {

ScreenOrientation orientationFromSdl(SDL_DisplayOrientation o) {
    switch (o) {
    case SDL_ORIENTATION_PORTRAIT:
        return ScreenOrientation::Portrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        return ScreenOrientation::PortraitUpsideDown;
    // SDL's landscape has the device's right side up: turned counter-clockwise from portrait.
    case SDL_ORIENTATION_LANDSCAPE:
        return ScreenOrientation::LandscapeLeft;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        return ScreenOrientation::LandscapeRight;
    default:
        return ScreenOrientation::Unknown;
    }
}

} // namespace eng
