#pragma once
#include "engine/core/color.h"
#include "engine/render/font.h"
#include "engine/render/image.h"

#include <glm/glm.hpp>
#include <string_view>

namespace eng {

/// Draws UTF-8 text into an RGBA image, blended over what is there: `origin` is the top-left corner
/// of the text's box, lines as Font::layout breaks them (at "\n", and at spaces to fit wrapWidth
/// when it is above 0), each line placed by `align` within the widest one. Nothing is drawn
/// without a loaded font.
void drawText(Image& image, const Font& font, std::string_view text, float sizePx, glm::vec2 origin,
              const Color& color, TextAlign align = TextAlign::Start, float wrapWidth = 0.0f);

/// A transparent image just big enough for the text plus `padding` pixels on each side, the text in
/// `color`. An empty text or a font that is not loaded gives a 1 x 1 transparent image.
Image textImage(const Font& font, std::string_view text, float sizePx, const Color& color,
                TextAlign align = TextAlign::Start, int padding = 2);

} // namespace eng
