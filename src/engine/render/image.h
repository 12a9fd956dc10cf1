#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {

/// 8-bit RGBA pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool valid() const {
        return width > 0 && height > 0 && rgba.size() == static_cast<size_t>(width) * height * 4;
    }
    /// Pixel at (x, y) from the top left (unchecked).
    const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

/// Writes a PNG; logs an error and returns false when the image is invalid or the file cannot be written.
bool writePng(const std::string& path, const Image& image);
/// Reads a PNG as RGBA; logs an error and returns nullopt when the file is missing or not a PNG.
std::optional<Image> readPng(const std::string& path);

} // namespace eng
