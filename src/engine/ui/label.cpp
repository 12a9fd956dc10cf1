/*
 * Draws texts on the UI and in the world by appending them to a draw list. Label sizes its text
 * for a laid-out rectangle, while Text3D projects a world point and builds a box around it; both
 * then hand a UiText to emitText(), which adds the shadow and outline copies. Text3D also keeps a
 * list of its enabled instances, shared by all engines, from which live() picks those of one
 * engine. The codec here reads and writes the effects both kinds of text use.
 */
#include "engine/ui/label.h"

#include "engine/core/engine.h"
#include "engine/render/instance_batcher.h"
#include "engine/render/renderer.h"

#include <algorithm>

namespace eng {

namespace {
std::vector<Text3D*>& liveTexts() {
    static std::vector<Text3D*> texts;
    return texts;
}
} // namespace

Json FieldCodec<TextEffects>::toJson(const TextEffects& e) {
    return Json{{"outline", e.outline},
                {"outlineColor", FieldCodec<Color>::toJson(e.outlineColor)},
                {"outlineWidth", e.outlineWidth},
                {"shadow", e.shadow},
                {"shadowColor", FieldCodec<Color>::toJson(e.shadowColor)},
                {"shadowOffset", FieldCodec<glm::vec2>::toJson(e.shadowOffset)}};
}

void FieldCodec<TextEffects>::fromJson(const Json& j, TextEffects& e, LoadContext& ctx) {
    if (!j.is_object()) {
        throw FieldError("expected an object of text effects");
    }
    // Parsing fills a fresh object that is assigned only at the end. A failure therefore leaves
    // the target as it was, and a key that is absent gets its default, not the target's earlier
    // value.
    TextEffects out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        try {
            if (key == "outline") {
                FieldCodec<bool>::fromJson(*it, out.outline, ctx);
            } else if (key == "outlineColor") {
                FieldCodec<Color>::fromJson(*it, out.outlineColor, ctx);
            } else if (key == "outlineWidth") {
                FieldCodec<float>::fromJson(*it, out.outlineWidth, ctx);
            } else if (key == "shadow") {
                FieldCodec<bool>::fromJson(*it, out.shadow, ctx);
            } else if (key == "shadowColor") {
                FieldCodec<Color>::fromJson(*it, out.shadowColor, ctx);
            } else if (key == "shadowOffset") {
                FieldCodec<glm::vec2>::fromJson(*it, out.shadowOffset, ctx);
            } else {
                throw FieldError("unknown key (expected outline, outlineColor, outlineWidth, shadow, "
                                 "shadowColor or shadowOffset)");
            }
        } catch (const FieldError& err) {
            // Puts the key in front of the message. This also covers the unknown key error thrown
            // above, which does not name the key itself.
            throw FieldError(key + ": " + err.what());
        }
    }
    e = out;
}

void emitText(const UiText& text, const TextEffects& effects, float scale, DrawList& list) {
    if (text.text.empty()) {
        return;
    }
    // Appends one moved and recoloured copy of the text; the original is left alone.
    auto copyAt = [&](glm::vec2 offset, const Color& color) {
        UiText c = text;
        c.rect.x += offset.x;
        c.rect.y += offset.y;
        c.color = color;
        // The copies fade along with the text: a text alpha of 0.5 and a shadow alpha of 0.5 give
        // 0.25.
        c.color.a *= text.color.a;
        list.addText(c);
    };
    if (effects.shadow) {
        copyAt(effects.shadowOffset * scale, effects.shadowColor);
    }
    if (effects.outline && effects.outlineWidth > 0.0f) {
        const float d = effects.outlineWidth * scale;
        // About one over the square root of two, so the diagonal copies lie as far out as the
        // straight ones: with d = 3, k is about 2.12 and the diagonal distance is again 3.
        const float k = d * 0.7071f;
        const glm::vec2 offsets[8] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {k, k}, {-k, k}, {k, -k}, {-k, -k}};
        for (const glm::vec2& o : offsets) {
            copyAt(o, effects.outlineColor);
        }
    }
    // Appended after its copies so that it covers them when the list is drawn in order.
    list.addText(text);
}

float Label::fittedSizePx(const Renderer* renderer, const PixelRect& rect, float scale) const {
    float size = std::max(fontSize, 1.0f) * scale;
    if (!bestFit || text.empty()) {
        return size;
    }
    const float minSize = std::clamp(minFontSize * scale, 1.0f, size);
    auto fits = [&](float s) {
        const glm::vec2 m = measureUiText(renderer, text, s, wrap ? rect.width : 0.0f);
        // Half a pixel of slack each way: a text measured at 100.4 fits a rectangle 100 wide.
        return m.x <= rect.width + 0.5f && m.y <= rect.height + 0.5f;
    };
    if (fits(size)) {
        return size;
    }
    // Whole-pixel binary search for the largest size that fits.
    float lo = minSize, hi = size;
    // Stops once the range is half a pixel or less, so the result can be fractional. Between 10
    // and 24 the first try is 17, and five tries narrow the range to about 0.44. lo rises only to
    // sizes that fit; if no try fits, the minimum is returned and the text may overflow.
    while (hi - lo > 0.5f) {
        const float mid = (lo + hi) * 0.5f;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void Label::draw(const UiDrawContext& context, DrawList& list) {
    UiText t;
    t.rect = context.rect;
    t.text = text;
    t.sizePx = fittedSizePx(context.renderer, context.rect, context.uniformScale());
    // emitText() passes only the alpha of this colour on to the shadow and outline, which
    // otherwise keep their own colours.
    t.color = multiply(color, m_tint);
    t.horizontal = horizontalAlign;
    t.vertical = verticalAlign;
    t.wrap = wrap;
    emitText(t, effects, context.uniformScale(), list);
}

void Label::describe(TypeBuilder<Label>& t) {
    t.name("Text")
        .field("text", &Label::text)
        .field("fontSize", &Label::fontSize)
        .field("color", &Label::color);
    t.field("horizontalAlign", &Label::horizontalAlign).field("verticalAlign", &Label::verticalAlign);
    t.field("wrap", &Label::wrap).field("bestFit", &Label::bestFit).field("minFontSize", &Label::minFontSize);
    t.field("raycastTarget", &Label::raycastTarget);
    t.field("effects", &Label::effects);
    t.op("setText", &Label::setText).op("getText", &Label::getText);
}

bool Text3D::draw(const CameraView& camera, int width, int height, const Renderer* renderer,
                  DrawList& list) const {
    if (text.empty() || width <= 0 || height <= 0) {
        return false;
    }
    const glm::vec3 world = transform().position() + offset;
    // The translation column of the inverted view matrix is the camera's position in the world.
    const glm::vec3 eye = glm::vec3(glm::inverse(camera.view)[3]);
    const float distance = glm::length(world - eye);
    // The lower limit also protects the division by distance further down.
    if (distance > maxDistance || distance < 1e-3f) {
        return false;
    }
    const glm::vec4 clip =
        projectionFor(camera, static_cast<float>(width) / height) * camera.view * glm::vec4(world, 1.0f);
    // In a perspective projection w is the depth in front of the camera. Testing it before the
    // divide matters, because a negative w would mirror a point behind the camera into the view.
    if (clip.w <= camera.nearPlane) {
        return false;
    }
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // The margin past ±1 keeps a text whose centre is just outside the window but whose edge may
    // still show. In a window 1000 wide, centres from -100 to 1100 pass.
    if (ndc.x < -1.2f || ndc.x > 1.2f || ndc.y < -1.2f || ndc.y > 1.2f) {
        return false;
    }
    // Window y runs down while ndc y runs up, hence the minus: ndc (0.5, 0.5) in an 800 x 600
    // window lands at (600, 150).
    const glm::vec2 screen{(ndc.x * 0.5f + 0.5f) * width, (0.5f - ndc.y * 0.5f) * height};
    // With the defaults, a text 20 m away is 16 pixels high, one at 80 m would be 4 and is raised
    // to 8, and one at 2 m would be 160 and is cut to 96.
    const float sizePx = std::clamp(fontSize * referenceDistance / distance, minFontSize, maxFontSize);
    const glm::vec2 size = measureUiText(renderer, text, sizePx);
    UiText t;
    // Centred on the projected point, with one extra pixel on the left and right of the measured
    // width.
    t.rect = {screen.x - size.x * 0.5f - 1.0f, screen.y - size.y * 0.5f, size.x + 2.0f, size.y};
    t.text = text;
    t.sizePx = sizePx;
    t.color = color;
    t.horizontal = TextAlign::Center;
    t.vertical = TextAlign::Center;
    // Effects shrink with the text: drawn at 16 pixels for a fontSize of 32, an outline width of
    // 1.5 becomes 0.75. The floor of 1 avoids dividing by zero.
    emitText(t, effects, sizePx / std::max(fontSize, 1.0f), list);
    return true;
}

void Text3D::onEnabled() {
    auto& texts = liveTexts();
    if (std::find(texts.begin(), texts.end(), this) == texts.end()) {
        texts.push_back(this);
    }
}

void Text3D::onDisabled() {
    std::erase(liveTexts(), this);
}
void Text3D::onDestroyed() {
    std::erase(liveTexts(), this);
}

// Returns a separate vector, so enabling or disabling texts while walking it does not disturb the
// loop. The pointers are not owned.
std::vector<Text3D*> Text3D::live(const Engine& engine) {
    std::vector<Text3D*> out;
    for (Text3D* t : liveTexts()) {
        if (&t->engine() == &engine && t->isActiveAndEnabled()) {
            out.push_back(t);
        }
    }
    return out;
}

void Text3D::describe(TypeBuilder<Text3D>& t) {
    t.name("Text3D")
        .field("text", &Text3D::text)
        .field("fontSize", &Text3D::fontSize)
        .field("color", &Text3D::color);
    t.field("offset", &Text3D::offset).field("referenceDistance", &Text3D::referenceDistance);
    t.field("minFontSize", &Text3D::minFontSize).field("maxFontSize", &Text3D::maxFontSize);
    t.field("maxDistance", &Text3D::maxDistance).field("effects", &Text3D::effects);
    t.op("setText", &Text3D::setText);
}

} // namespace eng
