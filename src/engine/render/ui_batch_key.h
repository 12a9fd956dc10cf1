#pragma once
#include "engine/render/draw_list.h"

#include <cstdint>

namespace eng {

/// The texture a 2D item samples: plain shapes and text share the glyph atlas (key 0), a sprite
/// uses its own. A new key, or a clip change, starts a new 2D draw call.
inline uint32_t uiTextureKey(const UiItem& item) {
    if (const auto* r = std::get_if<UiRect>(&item))
        return r->sprite;
    return 0;
}

} // namespace eng
