#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/draw_list.h"

#include <glm/glm.hpp>

namespace eng {

/// A parent's laid-out rectangle and its pixels per reference pixel on each axis.
struct LayoutFrame {
    PixelRect rect;
    glm::vec2 scale{1.0f};
};

/// An anchored rectangle inside the parent's rectangle, in the window's orientation: (0, 0) is the
/// parent's top left and (1, 1) its bottom right; positions grow right and down.
///
/// Per axis: the anchors mark two points in the parent (anchorMin, anchorMax). When they coincide
/// the rectangle is `size` reference pixels wide; otherwise it spans the anchors plus `size` (so a
/// size of -20 leaves a 10-pixel margin at each side of a stretched axis). The rectangle's `pivot`
/// (0..1 inside it) sits at the anchors' point interpolated by the pivot, moved by `position`.
///
/// The object's Transform adds to this: local position x/y moves the rectangle (reference pixels,
/// x right, y DOWN, so UI animation can tween it) and local scale x/y scales it about its pivot,
/// together with everything below it. An object without a RectLayout fills its parent.
class RectLayout : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 position{0.0f};
    glm::vec2 size{100.0f, 100.0f};

    /// This rectangle inside `parent`, given the object's local position and scale.
    LayoutFrame layIn(const LayoutFrame& parent, glm::vec2 localOffset, glm::vec2 localScale) const;

    /// Helpers for code that builds UI: fill the parent with margins (left, top, right, bottom).
    void stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
    /// Anchors and pivot at one point of the parent (e.g. {1, 0} for the top right corner).
    void anchorAt(glm::vec2 point, glm::vec2 offset, glm::vec2 sizeRef);

    static void describe(TypeBuilder<RectLayout>& t);
};

/// Lays out a child object of `parent`: with its RectLayout when it has one, else filling it.
LayoutFrame layoutChild(const GameObject& object, const LayoutFrame& parent);

} // namespace eng
