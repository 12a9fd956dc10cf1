#pragma once
#include "engine/core/registry.h"
#include "engine/ui/ui_graphic.h"

#include <string>

namespace eng {

/// A rectangle with a colour, optionally a sprite by name (see SpriteLibrary: "icon:play" for a
/// generated icon; empty for a plain rectangle), rounded corners and a partial fill. Registered for
/// scene files as "Image".
class UiImage final : public UiGraphic {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::string sprite;
    /// Corner radius in reference pixels.
    float cornerRadius = 0.0f;
    FillMode fillMode = FillMode::None;
    /// Visible part, 0..1 (clamped when drawn).
    float fillAmount = 1.0f;
    /// See UiRect::fillOrigin.
    int fillOrigin = 0;
    bool fillClockwise = true;
    /// Shrinks the drawn rectangle to the sprite's width/height ratio, centred in the layout.
    bool preserveAspect = false;
    /// Turn about the centre, clockwise on screen, in degrees (drawing only; hit-testing ignores it).
    float rotationDegrees = 0.0f;
    bool raycastTarget = true;

    void setSprite(std::string name) { sprite = std::move(name); }
    void setFillAmount(float amount) { fillAmount = amount; }
    void setColor(const Color& c) { color = c; }

    void draw(const UiDrawContext& context, DrawList& list) override;
    bool isRaycastTarget() const override { return raycastTarget; }

    static void describe(TypeBuilder<UiImage>& t);
};

} // namespace eng
