#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/render/draw_list.h"

#include <glm/glm.hpp>
#include <string_view>

namespace eng {

class Renderer;
class SpriteLibrary;

/// What a graphic needs to emit its 2D items.
struct UiDrawContext {
    /// Measures text when present; otherwise text sizes are estimated.
    const Renderer* renderer = nullptr;
    SpriteLibrary* sprites = nullptr;
    /// The object's laid-out rectangle (window pixels) and pixels per reference pixel.
    PixelRect rect;
    glm::vec2 scale{1.0f};
    float uniformScale() const { return glm::min(scale.x, scale.y); }
};

/// Size of a text in pixels, through the renderer's font when there is one, else estimated from the
/// number of characters (0.55 em per character, 1.2 em per line) so headless layout stays sensible.
glm::vec2 measureUiText(const Renderer* renderer, std::string_view text, float sizePx,
                        float wrapWidth = 0.0f);

/// Base of everything a canvas draws (images, texts). A graphic that is a raycast target makes its
/// rectangle catch pointers for its object and the objects above it. The component's enable flag
/// decides whether it is drawn and hit.
class UiGraphic : public Component {
public:
    /// Whether this graphic's rectangle catches pointers (each graphic type has a "raycastTarget" field).
    virtual bool isRaycastTarget() const = 0;
    /// Appends this graphic's items for its laid-out rectangle.
    virtual void draw(const UiDrawContext& context, DrawList& list) = 0;
    /// Multiplier on the colour, set by a Button on the same object (or one pointing here).
    void setTint(const Color& tint) { m_tint = tint; }
    const Color& tint() const { return m_tint; }

protected:
    Color m_tint{1.0f, 1.0f, 1.0f, 1.0f};
};

inline Color multiply(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

} // namespace eng
