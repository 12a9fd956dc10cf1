/*
 * Measures UI text and turns an image component into one rectangle item of the draw list. draw()
 * works on a copy of the laid-out rectangle: it fits the copy to the sprite's ratio, applies
 * colour and tint, and asks the sprite library for the id. The layout itself stays unchanged, so
 * hit-testing still uses the full rectangle.
 */
#include "engine/ui/ui_image.h"

#include "engine/render/renderer.h"
#include "engine/ui/sprite_library.h"

#include <algorithm>

namespace eng {

glm::vec2 measureUiText(const Renderer* renderer, std::string_view text, float sizePx, float wrapWidth) {
    if (renderer && renderer->font().valid()) {
        return renderer->measureText(text, sizePx, wrapWidth);
    }
    // Estimate: 0.55 em per code point, 1.2 em per line, greedy breaks at spaces.
    const float charWidth = 0.55f * sizePx;
    const float lineHeight = 1.2f * sizePx;
    if (text.empty()) {
        return {0.0f, 0.0f};
    }
    // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
    auto codepoints = [](std::string_view s) {
        return static_cast<float>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    float widest = 0.0f;
    int lines = 0;
    size_t start = 0;
    // With <= a trailing newline still adds an empty last line.
    while (start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view paragraph = text.substr(start, end - start);
        ++lines;
        float line = 0.0f;
        size_t w = 0;
        while (w <= paragraph.size()) {
            size_t space = std::min(paragraph.find(' ', w), paragraph.size());
            const float word = codepoints(paragraph.substr(w, space - w)) * charWidth;
            const float add = (w > 0 ? charWidth : 0.0f) + word;
            // A word is never split: one wider than wrapWidth stays whole on its line, so the
            // result can exceed wrapWidth. The space before a wrapped word is dropped.
            if (wrapWidth > 0.0f && line > 0.0f && line + add > wrapWidth) {
                widest = std::max(widest, line);
                ++lines;
                line = word;
            } else {
                line += add;
            }
            w = space + 1;
        }
        widest = std::max(widest, line);
        start = end + 1;
    }
    return {widest, lines * lineHeight};
}

void UiImage::draw(const UiDrawContext& context, DrawList& list) {
    UiRect r;
    r.rect = context.rect;
    if (preserveAspect && context.sprites && !sprite.empty() && r.rect.height > 0.0f && r.rect.width > 0.0f) {
        const float aspect = context.sprites->aspect(sprite);
        const float rectAspect = r.rect.width / r.rect.height;
        // For a square sprite, a 200x100 rectangle becomes 100x100 moved right by 50, and a
        // 100x200 one becomes 100x100 moved down by 50.
        if (rectAspect > aspect) {
            const float w = r.rect.height * aspect;
            r.rect.x += (r.rect.width - w) * 0.5f;
            r.rect.width = w;
        } else if (aspect > 0.0f) {
            const float h = r.rect.width / aspect;
            r.rect.y += (r.rect.height - h) * 0.5f;
            r.rect.height = h;
        }
    }
    r.color = multiply(color, m_tint);
    r.cornerRadius = std::max(cornerRadius, 0.0f) * context.uniformScale();
    if (context.sprites && !sprite.empty()) {
        // Marks the sprite for upload; until that happens idFor() gives 0 and a plain rectangle is
        // drawn.
        context.sprites->request(sprite);
        r.sprite = context.sprites->idFor(sprite, context.renderer);
    }
    r.rotationDegrees = rotationDegrees;
    r.fillMode = fillMode;
    r.fillAmount = std::clamp(fillAmount, 0.0f, 1.0f);
    r.fillOrigin = fillOrigin;
    r.fillClockwise = fillClockwise;
    list.addRect(r);
}

// These names are what scene files and button actions use, so renaming one breaks existing files.
void UiImage::describe(TypeBuilder<UiImage>& t) {
    t.name("Image").field("color", &UiImage::color).field("sprite", &UiImage::sprite);
    t.field("cornerRadius", &UiImage::cornerRadius).field("fillMode", &UiImage::fillMode);
    t.field("fillAmount", &UiImage::fillAmount).field("fillOrigin", &UiImage::fillOrigin);
    t.field("fillClockwise", &UiImage::fillClockwise).field("preserveAspect", &UiImage::preserveAspect);
    t.field("rotationDegrees", &UiImage::rotationDegrees).field("raycastTarget", &UiImage::raycastTarget);
    t.op("setSprite", &UiImage::setSprite).op("setFillAmount", &UiImage::setFillAmount);
}

} // namespace eng
