#pragma once
#include "engine/render/draw_list.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

/// Where the default UI font is installed on Debian (fonts-dejavu-core).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view text);

/// One glyph of laid-out text: its code point and the pen position on the baseline.
struct GlyphPlacement {
    char32_t codepoint = 0;
    glm::vec2 pen{0.0f};
    uint32_t line = 0;
};

/// Text broken into lines and placed.
struct TextLayout {
    std::vector<GlyphPlacement> glyphs;
    std::vector<float> lineWidths;
    float lineHeight = 0.0f;
    /// Width of the widest line and height of all lines.
    glm::vec2 size{0.0f};
};

/// Distance-field image of one glyph; 128 on the outline, larger inside.
struct GlyphSdf {
    int width = 0, height = 0;
    /// Offset of the image's top-left corner from the pen position, in pixels at the rendered size.
    glm::vec2 offset{0.0f};
    std::vector<uint8_t> pixels;
};

/// A TrueType font read with stb_truetype: metrics, line breaking, glyph images. Sizes are the em
/// size in pixels. A font that failed to load measures every text as zero-size.
class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Loads a .ttf file; logs an error and returns false when it is missing or damaged.
    bool loadFile(const std::string& path);
    /// Loads a font from memory (copied).
    bool loadMemory(std::vector<uint8_t> bytes);
    bool valid() const { return m_loaded; }

    float lineHeight(float sizePx) const;
    float ascent(float sizePx) const;
    /// Advance of one code point, without kerning.
    float advance(char32_t codepoint, float sizePx) const;

    /// Size of the text. With wrapWidth > 0, lines break at spaces to fit that width.
    glm::vec2 measure(std::string_view text, float sizePx, float wrapWidth = 0.0f) const;
    /// Breaks the text into lines; pens start at x = 0 with the first baseline at ascent.
    TextLayout layout(std::string_view text, float sizePx, float wrapWidth = 0.0f) const;
    /// Places a UI text inside its rectangle with its alignment, in window pixels.
    TextLayout layoutInRect(const UiText& text) const;

    /// Renders a glyph's signed distance field at `sizePx`, with `padding` pixels around it.
    /// Returns false for glyphs without an outline (space) or when no font is loaded.
    bool renderSdf(char32_t codepoint, float sizePx, int padding, GlyphSdf& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_loaded = false;
    mutable std::unordered_map<char32_t, float> m_advanceCache; // in font units
};

} // namespace eng
