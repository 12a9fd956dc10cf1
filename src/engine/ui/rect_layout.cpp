/*
 * Turns anchors, pivot, size and offset into window-pixel rectangles, one parent-to-child step at
 * a time. layoutChild() takes the object's transform and uses its RectLayout if it has one, else
 * fills the parent. The frame it returns serves as the parent for the next level down, so parents
 * must be laid out before their children.
 */
#include "engine/ui/rect_layout.h"

namespace eng {

LayoutFrame RectLayout::layIn(const LayoutFrame& parent, glm::vec2 localOffset, glm::vec2 localScale) const {
    const glm::vec2 origin{parent.rect.x, parent.rect.y};
    const glm::vec2 extent{parent.rect.width, parent.rect.height};
    const glm::vec2 aMin = origin + anchorMin * extent;
    const glm::vec2 aMax = origin + anchorMax * extent;
    const glm::vec2 span = aMax - aMin;
    // size is added to the anchor span, so a negative one insets. In a parent 200 wide at scale 2,
    // full anchors with size -50 give 100, and -150 would give -100, which is held at 0.
    const glm::vec2 sizePx = glm::max(span + size * parent.scale, glm::vec2(0.0f));
    const glm::vec2 pivotPoint = aMin + span * pivot + (position + localOffset) * parent.scale;
    const glm::vec2 scaled = sizePx * localScale;
    // Scaling happens about the pivot point, which stays put while the edges move.
    const glm::vec2 topLeft = pivotPoint - pivot * scaled;
    LayoutFrame out;
    out.rect = {topLeft.x, topLeft.y, scaled.x, scaled.y};
    // Carries the local scale on, so offsets and sizes further down grow with it.
    out.scale = parent.scale * localScale;
    return out;
}

void RectLayout::stretch(float left, float top, float right, float bottom) {
    anchorMin = {0.0f, 0.0f};
    anchorMax = {1.0f, 1.0f};
    pivot = {0.5f, 0.5f};
    // Margins of 10 left and 30 right give size -40 and position -10. In a parent 200 wide at
    // scale 1 the box is 160 wide around 90, so it runs from 10 to 170.
    size = {-(left + right), -(top + bottom)};
    position = {(left - right) * 0.5f, (top - bottom) * 0.5f};
}

void RectLayout::anchorAt(glm::vec2 point, glm::vec2 offset, glm::vec2 sizeRef) {
    // Sharing one point ties matching corners together: with (1, 1) and offset (-10, -10), the
    // bottom right corner sits 10 reference pixels in from the parent's.
    anchorMin = anchorMax = pivot = point;
    position = offset;
    size = sizeRef;
}

void RectLayout::describe(TypeBuilder<RectLayout>& t) {
    t.name("RectLayout")
        .field("anchorMin", &RectLayout::anchorMin)
        .field("anchorMax", &RectLayout::anchorMax);
    t.field("pivot", &RectLayout::pivot)
        .field("position", &RectLayout::position)
        .field("size", &RectLayout::size);
}

LayoutFrame layoutChild(const GameObject& object, const LayoutFrame& parent) {
    const Transform& tr = object.transform();
    const glm::vec2 offset{tr.localPosition().x, tr.localPosition().y};
    const glm::vec2 scale{tr.localScale().x, tr.localScale().y};
    if (const RectLayout* r = object.getComponent<RectLayout>()) {
        return r->layIn(parent, offset, scale);
    }
    // No layout of its own: fill the parent, still moved and scaled by the transform (about the centre).
    const glm::vec2 sizePx = glm::vec2(parent.rect.width, parent.rect.height) * scale;
    // The offset is in reference pixels, so it is multiplied by the parent's scale; the parent's
    // rectangle is already in window pixels.
    const glm::vec2 centre =
        glm::vec2(parent.rect.x + parent.rect.width * 0.5f, parent.rect.y + parent.rect.height * 0.5f) +
        offset * parent.scale;
    LayoutFrame out;
    out.rect = {centre.x - sizePx.x * 0.5f, centre.y - sizePx.y * 0.5f, sizePx.x, sizePx.y};
    out.scale = parent.scale * scale;
    return out;
}

} // namespace eng
