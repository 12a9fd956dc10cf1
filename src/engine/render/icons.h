#pragma once
#include "engine/render/image.h"

#include <string_view>

namespace eng {

/// Icons the UI draws, generated from signed-distance shapes (no image files).
enum class Icon {
    Play,
    Pause,
    Resume,
    Home,
    Restart,
    Next,
    ArrowLeft,
    ArrowRight,
    Settings,
    MusicOn,
    MusicOff,
    SoundOn,
    SoundOff,
    Lock,
    Coin,
    Star,
    SteeringWheel,
    Accelerator,
    Brake,
    HandBrake,
    Exit,
    Cart,
    Check,
    Close,
    Camera,
    BusFront,
    Share,
    Store,
    Count
};

/// Lower-case name of an icon ("steering_wheel"); empty for Icon::Count.
std::string_view iconName(Icon icon);
/// Finds an icon by name; returns Icon::Count when there is none.
Icon iconFromName(std::string_view name);

/// Renders an icon as white on transparent (anti-aliased alpha, premultiplication left to the
/// renderer) so it can be tinted; `sizePx` is clamped to 8..1024.
Image generateIcon(Icon icon, int sizePx = 128);

} // namespace eng
