/*
 * Slides a panel between its laid-out place and a randomly chosen screen side by handing a start
 * or end offset to the tween system. The offsets are multiples of the canvas size in reference
 * pixels, so the slides scale with the window. Entry runs whenever the panel is enabled; exit ends
 * in hideObject, which disables the panel and thereby readies the next entry.
 */
#include "game/menus/dialog_animation.h"

#include "engine/core/engine.h"
#include "engine/motion/tween.h"
#include "engine/platform/app_services.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace game {

namespace {

/// A random direction 0..3, drawn the way the slides have always drawn it.
int randomSide(eng::Engine& engine) {
    return engine.random().intRange(1, 9999) % 4;
}

} // namespace

glm::vec2 DialogAnimation::screenSize() const {
    glm::ivec2 window{engine().app().screenWidth(), engine().app().screenHeight()};
    if (auto* ui = engine().findSystem<eng::UiSystem>()) {
        // The UI system's size replaces the window's only when both sides are positive, so a size
        // not yet known is not used.
        if (ui->screenSize().x > 0 && ui->screenSize().y > 0) {
            window = ui->screenSize();
        }
    }
    // The search starts at the panel itself and goes up, so the nearest canvas with a usable scale
    // wins. A 1920 by 1080 window at scale 2 gives 960 by 540.
    for (eng::GameObject* o = &gameObject(); o; o = o->parent()) {
        if (auto* canvas = o->getComponent<eng::Canvas>()) {
            const float scale = canvas->scaleFactor(window.x, window.y);
            if (scale > 0) {
                return glm::vec2(window) / scale;
            }
        }
    }
    return glm::vec2(window);
}

void DialogAnimation::playAnimation() {
    const glm::vec2 screen = screenSize();
    const int side = randomSide(engine());
    // An earlier exit leaves the panel far outside the screen. The offset is put back to zero
    // first, because moveFrom takes only the starting point and ends at the panel's present place.
    transform().setLocalPosition(glm::vec3(0.0f));
    eng::Json params = {{"time", kEntrySeconds}, {"islocal", true}};
    switch (side) {
    case 0: // from the right edge
        // With a width of 800 the slide starts at 400 here and at -400 in the next case.
        params["x"] = screen.x - screen.x * 0.5f;
        break;
    case 1: // from the left edge
        params["x"] = 0.0f - screen.x * 0.5f;
        break;
    case 2: // from the bottom edge (offsets grow downwards)
        params["y"] = screen.y * 0.5f - 0.0f;
        break;
    default: // from the top edge
        params["y"] = screen.y * 0.5f - screen.y;
        break;
    }
    eng::Tween::moveFrom(gameObject(), params);
}

void DialogAnimation::exitAnimation() {
    const glm::vec2 screen = screenSize();
    const int side = randomSide(engine());
    // The completion step is given by name and must match the operation registered in describe.
    eng::Json params = {{"time", kExitSeconds}, {"islocal", true}, {"oncomplete", "hideObject"}};
    switch (side) {
    case 0: // to the left
        // With a width of 800 this ends at -2000, while the slide to the right ends at 1200; both
        // lie well past the edge at 400 from the centre.
        params["x"] = -2.0f * screen.x - screen.x * 0.5f;
        break;
    case 1: // to the right
        params["x"] = 2.0f * screen.x - screen.x * 0.5f;
        break;
    case 2: // to the bottom
        params["y"] = screen.y * 0.5f + 2.0f * screen.y;
        break;
    default: // to the top
        params["y"] = screen.y * 0.5f - 2.0f * screen.y;
        break;
    }
    eng::Tween::moveTo(gameObject(), params);
}

void DialogAnimation::hideObject() {
    gameObject().setActive(false);
}

void DialogAnimation::describe(eng::TypeBuilder<DialogAnimation>& t) {
    t.name("DialogAnimation");
    t.op("playAnimation", &DialogAnimation::playAnimation);
    t.op("exitAnimation", &DialogAnimation::exitAnimation).op("hideObject", &DialogAnimation::hideObject);
}

} // namespace game
