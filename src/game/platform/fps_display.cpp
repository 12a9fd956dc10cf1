/*
 * Counts late updates until at least interval seconds of game time have passed, then turns the
 * count into the rate that onGui draws. onGui only reads the result, so the number on screen holds
 * still between measurements.
 */
#include "game/platform/fps_display.h"

#include "engine/core/engine.h"
#include "engine/render/gui.h"

#include <fmt/format.h>

namespace game {

void FpsDisplay::onLateUpdate() {
    const auto now = static_cast<float>(engine().time().time());
    dt = now - startTime;
    flameCnt += 1;
    if (dt >= interval) {
        // Divides by the time that really passed, not by interval, and drops the fraction: 13
        // frames in 0.21 seconds give 61.
        fps = static_cast<int>(static_cast<float>(flameCnt) / dt);
        flameCnt = 0;
        startTime = now;
    }
}

void FpsDisplay::onGui() {
    const glm::ivec2 screen = eng::Gui::screenSize();
    const int h = screen.y / 10;
    const eng::PixelRect rect{0.0f, static_cast<float>(screen.y - h), static_cast<float>(screen.x),
                              static_cast<float>(h)};
    eng::Gui::label(rect, fmt::format("FPS:{}", fps), static_cast<float>(h), eng::Color{1, 1, 1, 1},
                    eng::TextAlign::Start, eng::TextAlign::Start);
}

void FpsDisplay::describe(eng::TypeBuilder<FpsDisplay>& t) {
    t.name("FpsDisplay").field("interval", &FpsDisplay::interval).field("startTime", &FpsDisplay::startTime);
    t.field("dt", &FpsDisplay::dt).field("flameCnt", &FpsDisplay::flameCnt).field("fps", &FpsDisplay::fps);
}

} // namespace game
