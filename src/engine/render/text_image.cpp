/*
 * Rasterises text on the CPU by turning each glyph's signed distance field into pixel coverage and
 * compositing it into an RGBA image. The font's layout supplies pen positions and line widths,
 * from which every glyph gets its place, and blend() then mixes in one pixel at a time.
 * textImage() measures first, allocates and clears the image, and only then draws into it through
 * drawText().
 */
#include "engine/render/text_image.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr int kSdfPadding = 2;

void blend(Image& image, int x, int y, const Color& color, float coverage) {
    // Clipping happens per pixel here, so callers may pass glyphs that hang partly or wholly off
    // the image.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage <= 0.0f) {
        return;
    }
    uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
    const float dstA = p[3] / 255.0f;
    const float outA = a + dstA * (1.0f - a);
    const float src[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c) {
        const float dst = p[c] / 255.0f;
        // Colour is stored unpremultiplied, hence the division by outA: alpha 0.5 over a fully
        // transparent pixel gives src * 0.5 / 0.5, the unchanged text colour.
        const float v = outA > 0.0f ? (src[c] * a + dst * dstA * (1.0f - a)) / outA : 0.0f;
        p[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
    p[3] = static_cast<uint8_t>(std::lround(outA * 255.0f));
}

} // namespace

void drawText(Image& image, const Font& font, std::string_view text, float sizePx, glm::vec2 origin,
              const Color& color, TextAlign align, float wrapWidth) {
    if (!font.valid() || !image.valid() || text.empty()) {
        return;
    }
    const TextLayout layout = font.layout(text, sizePx, wrapWidth);
    const float unitsPerPixel = 128.0f / kSdfPadding;
    GlyphSdf sdf;
    for (const GlyphPlacement& g : layout.glyphs) {
        // Skipping a glyph leaves the others in place, as pen positions come from the layout.
        if (!font.renderSdf(g.codepoint, sizePx, kSdfPadding, sdf)) {
            continue;
        }
        float lineShift = 0.0f;
        if (align != TextAlign::Start && g.line < layout.lineWidths.size()) {
            // With a widest line of 100 and this one 60, spare is 40: Center shifts by 20, the
            // other non-Start alignment by 40.
            const float spare = layout.size.x - layout.lineWidths[g.line];
            lineShift = align == TextAlign::Center ? spare * 0.5f : spare;
        }
        // floor keeps rounding in one direction below zero too, where a plain cast would turn -0.5
        // into 0.
        const int left = static_cast<int>(std::floor(origin.x + lineShift + g.pen.x + sdf.offset.x));
        const int top = static_cast<int>(std::floor(origin.y + g.pen.y + sdf.offset.y));
        for (int y = 0; y < sdf.height; ++y) {
            for (int x = 0; x < sdf.width; ++x) {
                const float inside =
                    (sdf.pixels[static_cast<size_t>(y) * sdf.width + x] - 128.0f) / unitsPerPixel;
                // The outline lies at 128 with 64 steps per pixel, so 96 gives coverage 0, 128
                // gives 0.5 and 160 gives 1, a ramp one pixel wide.
                blend(image, left + x, top + y, color, std::clamp(inside + 0.5f, 0.0f, 1.0f));
            }
        }
    }
}

Image textImage(const Font& font, std::string_view text, float sizePx, const Color& color, TextAlign align,
                int padding) {
    Image image;
    const glm::vec2 size = font.valid() && !text.empty() ? font.measure(text, sizePx) : glm::vec2(0.0f);
    image.width = std::max(1, static_cast<int>(std::ceil(size.x)) + 2 * padding);
    image.height = std::max(1, static_cast<int>(std::ceil(size.y)) + 2 * padding);
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    // Transparent pixels keep the text's colour, so filtering at the glyphs' edges shows no dark fringe.
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = static_cast<uint8_t>(std::lround(std::clamp(color.r, 0.0f, 1.0f) * 255.0f));
        image.rgba[i + 1] = static_cast<uint8_t>(std::lround(std::clamp(color.g, 0.0f, 1.0f) * 255.0f));
        image.rgba[i + 2] = static_cast<uint8_t>(std::lround(std::clamp(color.b, 0.0f, 1.0f) * 255.0f));
    }
    if (size.x > 0.0f) {
        drawText(image, font, text, sizePx, glm::vec2(static_cast<float>(padding)), color, align);
    }
    return image;
}

} // namespace eng
