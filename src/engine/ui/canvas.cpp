/*
 * Tracks the enabled canvases and works out how many window pixels one reference pixel covers. The
 * component callbacks keep one list shared by all engines, and live() picks one engine's canvases
 * out of it in the order they were enabled.
 */
#include "engine/ui/canvas.h"

#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
std::vector<Canvas*>& liveCanvases() {
    static std::vector<Canvas*> canvases;
    return canvases;
}
} // namespace

void Canvas::onEnabled() {
    auto& all = liveCanvases();
    // The check keeps a canvas from being listed twice if it is enabled again without a disable
    // between.
    if (std::find(all.begin(), all.end(), this) == all.end()) {
        all.push_back(this);
    }
}

void Canvas::onDisabled() {
    std::erase(liveCanvases(), this);
}
// Erasing a canvas that onDisabled already took out does nothing, so both callbacks may run.
void Canvas::onDestroyed() {
    std::erase(liveCanvases(), this);
}

std::vector<Canvas*> Canvas::live(const Engine& engine) {
    std::vector<Canvas*> out;
    for (Canvas* c : liveCanvases()) {
        if (&c->engine() == &engine && c->isActiveAndEnabled()) {
            out.push_back(c);
        }
    }
    return out;
}

float Canvas::scaleFactor(int width, int height) const {
    // The floors of 1 keep a zero reference or window size from causing a division by zero or a
    // log2 of zero.
    const float refW = std::max(referenceResolution.x, 1.0f);
    const float refH = std::max(referenceResolution.y, 1.0f);
    const float rw = std::max(static_cast<float>(width), 1.0f) / refW;
    const float rh = std::max(static_cast<float>(height), 1.0f) / refH;
    switch (scaleMode) {
    case CanvasScaleMode::MatchWidthOrHeight: {
        const float m = std::clamp(match, 0.0f, 1.0f);
        // With a 1280 x 720 reference, a 2560 x 720 window has ratios 2 and 1, so match 0.5 gives
        // about 1.41.
        return std::exp2(std::log2(rw) * (1.0f - m) + std::log2(rh) * m);
    }
    case CanvasScaleMode::ConstantPixelSize:
        return constantScale > 0.0f ? constantScale : 1.0f;
    case CanvasScaleMode::ShrinkToFit:
    default:
        return std::min(rw, rh);
    }
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.name("Canvas").field("sortOrder", &Canvas::sortOrder).field("scaleMode", &Canvas::scaleMode);
    t.field("referenceResolution", &Canvas::referenceResolution).field("match", &Canvas::match);
    t.field("constantScale", &Canvas::constantScale);
}

} // namespace eng
