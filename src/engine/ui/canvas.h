#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// How a canvas turns reference pixels into window pixels.
enum class CanvasScaleMode {
    /// Scale by min(width / referenceWidth, height / referenceHeight): the whole reference frame
    /// always fits, and the canvas grows along the longer axis (a 1080 x 1920 portrait window gives
    /// a canvas of 1280 x 2276 reference pixels).
    ShrinkToFit,
    /// Scale by width ratio^(1 - match) x height ratio^match (interpolated in log space, so match 0
    /// follows the width, 1 the height, 0.5 the geometric mean).
    MatchWidthOrHeight,
    /// One reference pixel is `constantScale` window pixels whatever the window size.
    ConstantPixelSize,
};

/// A screen-space UI root. Its object and every descendant lay out inside the whole window, in
/// reference pixels (1280 x 720 by default) scaled to the window. Canvases draw in ascending
/// `sortOrder` (equal orders in the order they were enabled) and the last drawn is hit first. A Canvas below
/// another Canvas is only part of its parent's tree. The canvas object itself always covers the whole
/// window (a RectLayout on it is ignored).
class Canvas : public Component {
public:
    int sortOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ShrinkToFit;
    glm::vec2 referenceResolution{1280.0f, 720.0f};
    /// For MatchWidthOrHeight: 0 width .. 1 height.
    float match = 0.5f;
    /// For ConstantPixelSize.
    float constantScale = 1.0f;

    /// Window pixels per reference pixel for a window size.
    float scaleFactor(int width, int height) const;

    void onEnabled() override;
    void onDisabled() override;
    void onDestroyed() override;
    /// Every enabled Canvas of an engine, in the order they were enabled.
    static std::vector<Canvas*> live(const Engine& engine);

    static void describe(TypeBuilder<Canvas>& t);
};

} // namespace eng
