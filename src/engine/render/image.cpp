#include "engine/render/image.h"

#include "engine/core/log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace eng {

bool writePng(const std::string& path, const Image& image) {
    if (!image.valid()) {
        logError("png: refusing to write an empty or inconsistent image to '{}'", path);
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        logError("png: cannot write '{}'", path);
        return false;
    }
    return true;
}

} // namespace eng
