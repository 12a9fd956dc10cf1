#pragma once
#include "engine/core/registry.h"
#include "engine/ui/ui_graphic.h"

#include <string>
#include <vector>

namespace eng {

struct CameraView;

/// Options shared by screen and world texts: outline and drop shadow drawn as offset copies.
struct TextEffects {
    bool outline = false;
    Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    /// Outline thickness in reference pixels.
    float outlineWidth = 1.5f;
    bool shadow = false;
    Color shadowColor{0.0f, 0.0f, 0.0f, 0.5f};
    /// Shadow offset in reference pixels, x right, y down.
    glm::vec2 shadowOffset{2.0f, 2.0f};
};

/// Scene files write effects as {"outline": true, "outlineColor": "#000000", "outlineWidth": 2,
/// "shadow": true, "shadowColor": [0, 0, 0, 0.5], "shadowOffset": [2, 2]}; every key is optional.
template <>
struct FieldCodec<TextEffects> {
    static Json toJson(const TextEffects& e);
    static void fromJson(const Json& j, TextEffects& e, LoadContext& ctx);
};

/// Appends `text` with its shadow and outline copies (offsets scaled by `scale`) to the list.
void emitText(const UiText& text, const TextEffects& effects, float scale, DrawList& list);

/// A UTF-8 text laid out in its object's rectangle. Registered for scene files as "Text". Texts do not
/// catch pointers unless raycastTarget is set, so a button's label leaves clicks to the button.
class Label final : public UiGraphic {
public:
    std::string text;
    /// Font size in reference pixels.
    float fontSize = 24.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    TextAlign horizontalAlign = TextAlign::Center;
    TextAlign verticalAlign = TextAlign::Center;
    bool wrap = false;
    /// Shrinks the font (down to minFontSize) until the text fits the rectangle.
    bool bestFit = false;
    float minFontSize = 10.0f;
    TextEffects effects;
    bool raycastTarget = false;

    void setText(std::string value) { text = std::move(value); }
    const std::string& getText() const { return text; }
    void setColor(const Color& c) { color = c; }
    /// Font size in window pixels this text is drawn at, for a rectangle and scale.
    float fittedSizePx(const Renderer* renderer, const PixelRect& rect, float scale) const;

    void draw(const UiDrawContext& context, DrawList& list) override;
    bool isRaycastTarget() const override { return raycastTarget; }

    static void describe(TypeBuilder<Label>& t);
};

/// A text placed in the world at its object's position (plus `offset`), drawn at the projected
/// point of the frame's main camera, centred, its size shrinking with distance: fontSize at
/// referenceDistance metres, clamped to minFontSize..maxFontSize window pixels. Hidden behind the
/// camera and beyond maxDistance. Drawn below every canvas.
class Text3D : public Component {
public:
    std::string text;
    float fontSize = 32.0f;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 offset{0.0f};
    float referenceDistance = 10.0f;
    float minFontSize = 8.0f;
    float maxFontSize = 96.0f;
    float maxDistance = 150.0f;
    TextEffects effects;

    void setText(std::string value) { text = std::move(value); }

    /// Appends the text as seen by `camera` in a window of width x height; false when not visible.
    bool draw(const CameraView& camera, int width, int height, const Renderer* renderer,
              DrawList& list) const;

    void onEnabled() override;
    void onDisabled() override;
    void onDestroyed() override;
    /// Every enabled Text3D of an engine, in the order they were enabled.
    static std::vector<Text3D*> live(const Engine& engine);

    static void describe(TypeBuilder<Text3D>& t);
};

} // namespace eng
