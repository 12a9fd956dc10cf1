/*
 * Averages per-frame rates over a period and writes the mean to the label on the same object.
 * onStart reads the quality level and the separator once and starts the countdown; onUpdate adds
 * to the sums until it runs out, then writes the text and clears them. A later change of quality
 * level or locale does not reach the text.
 */
#include "game/platform/fps.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "engine/ui/label.h"

#include <fmt/format.h>
#include <locale>

namespace game {

std::string fps::formatRate(int quality, float rate, char decimalPoint) {
    std::string number = fmt::format("{:.2f}", rate);
    // The format without a locale flag writes '.' whatever the locale, so the separator is swapped
    // in here: 59.5 with ',' becomes "59,50".
    if (const size_t dot = number.find('.'); dot != std::string::npos) {
        number[dot] = decimalPoint;
    }
    return std::to_string(quality) + ":FPS = " + number;
}

char fps::localeDecimalPoint() {
    try {
        return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::exception&) {
        return '.'; // an unknown locale in the environment
    }
}

void fps::onStart() {
    quality = engine().app().graphicsQualityLevel();
    m_decimalPoint = localeDecimalPoint();
    if (getComponent<eng::Label>()) {
        timeleft = updateInterval;
    } else {
        eng::logInfo("fps on '{}' needs a Text component on its object; it turns itself off",
                     gameObject().path());
        setEnabled(false);
    }
}

void fps::onUpdate() {
    const double frameTime = engine().time().deltaTime();
    if (frameTime <= 0.0) {
        return; // a frame of no time has no rate
    }
    timeleft -= static_cast<float>(frameTime);
    // At time scale 1, a frame of 0.02 seconds adds 50.
    accum += static_cast<float>(engine().time().timeScale() / frameTime);
    frames += 1.0f;
    if (timeleft <= 0.0f) {
        if (eng::Label* text = getComponent<eng::Label>()) {
            // A mean of rates, not frames over time: frames at 100 and 50 show 75.00. frames is at
            // least 1 here, so the division is defined.
            text->setText(formatRate(quality, accum / frames, m_decimalPoint));
        }
        timeleft = updateInterval;
        accum = 0.0f;
        frames = 0.0f;
    }
}

void fps::describe(eng::TypeBuilder<fps>& t) {
    t.name("fps").field("updateInterval", &fps::updateInterval).field("accum", &fps::accum);
    t.field("frames", &fps::frames).field("timeleft", &fps::timeleft).field("quality", &fps::quality);
}

} // namespace game
