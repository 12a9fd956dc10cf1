/*
 * Reads a TrueType font through stb_truetype and turns UTF-8 text into placed glyphs and
 * distance-field images. Loading fills Impl and sets m_loaded, which the metric, layout and image
 * methods check first, so an unusable font yields zeros or empty results. layout() does the main
 * work: it decodes the text, breaks it into lines, then places a pen for each character. measure()
 * keeps just the size of that result, and layoutInRect() shifts it into a rectangle. Horizontal
 * metrics are cached in font units and scaled on use.
 */
#include "engine/render/font.h"

#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <algorithm>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace eng {

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The last continuation byte must still lie inside the text, so a sequence cut off at the
        // end counts as malformed.
        bool ok = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Skips one byte, not the whole expected sequence, so a valid character right after
            // the bad lead byte survives: C3 41 decodes to U+FFFD and 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

struct Font::Impl {
    // The stb font info points into these bytes and does not copy them, so they must stay
    // unchanged for as long as info is used.
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;
};

Font::Font() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
Font::~Font() = default;

bool Font::loadFile(const std::string& path) {
    std::string error;
    auto bytes = Assets::readBytes(path, &error);
    if (!bytes) {
        logError("font: cannot read '{}' ({}); text will not be drawn and measures as zero", path, error);
        m_loaded = false;
        return false;
    }
    if (!loadMemory(std::move(*bytes))) {
        logError("font: '{}' is not a usable TrueType font", path);
        return false;
    }
    return true;
}

bool Font::loadMemory(std::vector<uint8_t> bytes) {
    // Cleared before the old bytes go, so a failure further down leaves the font invalid instead
    // of half replaced.
    m_loaded = false;
    // Cached advances belong to the previous font.
    m_advanceCache.clear();
    m_impl->bytes = std::move(bytes);
    // stb_truetype trusts the tables it reads, so check the header before handing it the data.
    const auto& b = m_impl->bytes;
    if (b.size() < 12) {
        return false;
    }
    const int offset = stbtt_GetFontOffsetForIndex(b.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&m_impl->info, b.data(), offset)) {
        return false;
    }
    stbtt_GetFontVMetrics(&m_impl->info, &m_impl->ascent, &m_impl->descent, &m_impl->lineGap);
    // Descent is normally negative, below the baseline. A font whose ascent is not above its
    // descent has no usable line height and is refused.
    m_loaded = m_impl->ascent > m_impl->descent;
    return m_loaded;
}

namespace {
float scaleFor(const stbtt_fontinfo& info, float sizePx) {
    return stbtt_ScaleForMappingEmToPixels(&info, sizePx);
}
} // namespace

float Font::lineHeight(float sizePx) const {
    if (!m_loaded)
        return 0.0f;
    // With ascent 1900, descent -500, no gap and 2000 units per em, 16 px text has scale 0.008 and
    // a line height of 19.2 px.
    return (m_impl->ascent - m_impl->descent + m_impl->lineGap) * scaleFor(m_impl->info, sizePx);
}

float Font::ascent(float sizePx) const {
    return m_loaded ? m_impl->ascent * scaleFor(m_impl->info, sizePx) : 0.0f;
}

float Font::advance(char32_t codepoint, float sizePx) const {
    if (!m_loaded)
        return 0.0f;
    auto it = m_advanceCache.find(codepoint);
    if (it == m_advanceCache.end()) {
        int adv = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&m_impl->info, static_cast<int>(codepoint), &adv, &bearing);
        // Stored unscaled, so one entry per code point serves all sizes.
        it = m_advanceCache.emplace(codepoint, static_cast<float>(adv)).first;
    }
    return it->second * scaleFor(m_impl->info, sizePx);
}

glm::vec2 Font::measure(std::string_view text, float sizePx, float wrapWidth) const {
    return layout(text, sizePx, wrapWidth).size;
}

TextLayout Font::layout(std::string_view text, float sizePx, float wrapWidth) const {
    TextLayout result;
    if (!m_loaded || sizePx <= 0.0f || text.empty())
        return result;
    const float scale = scaleFor(m_impl->info, sizePx);
    const std::u32string cps = decodeUtf8(text);
    result.lineHeight = lineHeight(sizePx);
    const float spaceWidth = advance(U' ', sizePx);
    auto kern = [&](char32_t a, char32_t b) {
        return stbtt_GetCodepointKernAdvance(&m_impl->info, static_cast<int>(a), static_cast<int>(b)) * scale;
    };
    auto wordWidth = [&](const std::u32string& w) {
        float width = 0.0f;
        for (size_t i = 0; i < w.size(); ++i)
            width += advance(w[i], sizePx) + (i + 1 < w.size() ? kern(w[i], w[i + 1]) : 0.0f);
        return width;
    };

    // Break into lines: hard breaks at '\n'; soft breaks at spaces (or inside an overlong word).
    std::vector<std::u32string> lines;
    size_t start = 0;
    // The <= lets a text that ends in a line break produce a final empty line: "a\n" gives two
    // lines, and an empty paragraph still takes up height.
    while (start <= cps.size()) {
        size_t end = cps.find(U'\n', start);
        if (end == std::u32string::npos)
            end = cps.size();
        std::u32string paragraph = cps.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == U'\r')
            paragraph.pop_back();
        if (wrapWidth <= 0.0f) {
            lines.push_back(paragraph);
        } else {
            std::u32string line;
            float lineWidth = 0.0f;
            size_t pos = 0;
            while (pos <= paragraph.size()) {
                size_t space = paragraph.find(U' ', pos);
                if (space == std::u32string::npos)
                    space = paragraph.size();
                std::u32string word = paragraph.substr(pos, space - pos);
                float w = wordWidth(word);
                // With a wrap width of 100, a line of 70, a space of 5 and a word of 30 make 105,
                // so the line is closed and the word starts the next one.
                const float joined = line.empty() ? w : lineWidth + spaceWidth + w;
                if (!line.empty() && joined > wrapWidth) {
                    lines.push_back(line);
                    line.clear();
                    lineWidth = 0.0f;
                }
                // A word wider than the whole line is split between characters.
                while (line.empty() && w > wrapWidth && word.size() > 1) {
                    // Taking at least one character guarantees progress even when a single glyph
                    // is wider than the wrap width. At 10 px per character and a width of 25, two
                    // characters go on each line.
                    size_t n = 1;
                    float partWidth = advance(word[0], sizePx);
                    while (n < word.size() && partWidth + advance(word[n], sizePx) <= wrapWidth)
                        partWidth += advance(word[n++], sizePx);
                    lines.push_back(word.substr(0, n));
                    word = word.substr(n);
                    w = wordWidth(word);
                }
                if (!line.empty()) {
                    line.push_back(U' ');
                    lineWidth += spaceWidth;
                }
                line += word;
                lineWidth += w;
                // Steps over the space just found. At the paragraph's end this makes pos larger
                // than its size, which ends the loop.
                pos = space + 1;
            }
            lines.push_back(line);
        }
        start = end + 1;
    }

    const float ascentPx = ascent(sizePx);
    for (size_t li = 0; li < lines.size(); ++li) {
        const std::u32string& line = lines[li];
        float x = 0.0f;
        const float y = ascentPx + li * result.lineHeight;
        // Width up to the last non-space character, so trailing spaces do not push centred or
        // end-aligned text off its place.
        float visibleWidth = 0.0f;
        for (size_t i = 0; i < line.size(); ++i) {
            result.glyphs.push_back({line[i], {x, y}, static_cast<uint32_t>(li)});
            x += advance(line[i], sizePx);
            if (line[i] != U' ')
                visibleWidth = x;
            if (i + 1 < line.size())
                x += kern(line[i], line[i + 1]);
        }
        result.lineWidths.push_back(visibleWidth);
        result.size.x = std::max(result.size.x, visibleWidth);
    }
    result.size.y = lines.size() * result.lineHeight;
    return result;
}

TextLayout Font::layoutInRect(const UiText& text) const {
    // A wrap width of 0 switches soft breaks off in layout().
    TextLayout result = layout(text.text, text.sizePx, text.wrap ? text.rect.width : 0.0f);
    if (result.glyphs.empty())
        return result;
    // Room 200 and used 80 give an offset of 60 centred and 120 at the end. Text larger than its
    // room gets a negative offset and sticks out before the start edge.
    auto offsetFor = [](TextAlign align, float room, float used) {
        switch (align) {
        case TextAlign::Center:
            return (room - used) * 0.5f;
        case TextAlign::End:
            return room - used;
        default:
            return 0.0f;
        }
    };
    const float dy = text.rect.y + offsetFor(text.vertical, text.rect.height, result.size.y);
    for (GlyphPlacement& g : result.glyphs) {
        const float lineWidth = result.lineWidths[g.line];
        // Lines are aligned one by one by their own width, while the vertical offset is shared by
        // the whole block.
        g.pen.x += text.rect.x + offsetFor(text.horizontal, text.rect.width, lineWidth);
        g.pen.y += dy;
    }
    return result;
}

bool Font::renderSdf(char32_t codepoint, float sizePx, int padding, GlyphSdf& out) const {
    if (!m_loaded)
        return false;
    const float scale = scaleFor(m_impl->info, sizePx);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // Spreads the values below 128 over the padding: with 8 pixels the field drops 16 per pixel
    // and reaches 0 at the image's border. The max avoids dividing by zero.
    const float distScale = 128.0f / static_cast<float>(std::max(padding, 1));
    unsigned char* sdf = stbtt_GetCodepointSDF(&m_impl->info, scale, static_cast<int>(codepoint), padding,
                                               128, distScale, &w, &h, &xoff, &yoff);
    if (!sdf)
        return false;
    out.width = w;
    out.height = h;
    out.offset = {static_cast<float>(xoff), static_cast<float>(yoff)};
    // stb owns the bitmap, so it is copied before it is freed.
    out.pixels.assign(sdf, sdf + static_cast<size_t>(w) * h);
    stbtt_FreeSDF(sdf, nullptr);
    return true;
}

} // namespace eng
