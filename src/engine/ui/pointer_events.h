#pragma once
#include "engine/render/draw_list.h"

#include <glm/glm.hpp>

namespace eng {

/// One pointer (mouse or finger) as the UI delivers it to a handler.
struct PointerEvent {
    /// Which pointer: 0 for the mouse, or a finger's id. Several can be down at once.
    int pointerId = 0;
    /// Where the pointer is, in window pixels (origin top left, y down).
    glm::vec2 position{0.0f};
    /// Movement since the previous event of this pointer, in window pixels (x right, y DOWN: a drag
    /// towards the top of the screen has a negative y). deltaYUp() gives the same with y up.
    glm::vec2 delta{0.0f};
    /// Where the pointer went down.
    glm::vec2 pressPosition{0.0f};
    /// The handling object's rectangle in window pixels, as laid out for this event.
    PixelRect rect;

    glm::vec2 deltaYUp() const { return {delta.x, -delta.y}; }
};

/// Implemented by components that follow drags that start on their object (or on a child without a
/// drag handler of its own). A drag begins once the pointer has moved past the UI's drag threshold.
class DragListener {
public:
    virtual ~DragListener() = default;
    virtual void onBeginDrag(const PointerEvent& event) {}
    /// Once per pointer movement while dragging; event.delta is the movement in pixels.
    virtual void onDrag(const PointerEvent& event) {}
    virtual void onEndDrag(const PointerEvent& event) {}
};

/// Implemented by components that react to a pointer going down on their object (or a child) and to
/// that same pointer coming up again, wherever it is released.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEvent& event) {}
    virtual void onPointerUp(const PointerEvent& event) {}
};

} // namespace eng
