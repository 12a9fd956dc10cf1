/*
 * Reads and writes PNG files through the stb libraries, compiled in here as static functions so
 * they cannot clash with another copy in the program. Both directions use four bytes per pixel.
 */
#include "engine/render/image.h"

#include "engine/core/log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace eng {

bool writePng(const std::string& path, const Image& image) {
    if (!image.valid()) {
        logError("png: refusing to write an empty or inconsistent image to '{}'", path);
        return false;
    }
    // The last argument is the length of a row in bytes; rows are packed without padding.
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        logError("png: cannot write '{}'", path);
        return false;
    }
    return true;
}

std::optional<Image> readPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb convert to RGBA whatever the file holds, so the buffer has w * h * 4
    // bytes; channels receives the file's own count.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        logError("png: cannot read '{}': {}", path,
                 stbi_failure_reason() ? stbi_failure_reason() : "unknown error");
        return std::nullopt;
    }
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return image;
}

} // namespace eng
