#pragma once
#include <cstdint>
#include <glm/glm.hpp>

namespace eng {

/// Colour with channels from 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    glm::vec4 vec() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;
};

/// Colour with 8 bits per channel.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    bool operator==(const Color32&) const = default;
};

} // namespace eng
