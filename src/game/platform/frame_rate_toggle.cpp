/*
 * Switches the FpsDisplay beside the toggle on and off and stores the choice, so that the next
 * start restores it. The key and the settings switch both end in FrameRateToggle::Toggle, which
 * derives the new state from whether the display is enabled now. FrameRateSwitch holds no state of
 * its own: it looks up the kept toggle on each use.
 */
#include "game/platform/frame_rate_toggle.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/platform/preferences.h"
#include "game/platform/fps_display.h"
#include "game/platform/kept_instance.h"

namespace game {

FrameRateToggle* FrameRateToggle::instance(const eng::Engine& engine) {
    return keptInstance<FrameRateToggle>(engine);
}

void FrameRateToggle::onCreated() {
    // Must come before markPersistent: the lookup sees only persistent objects, so the first copy
    // finds null and goes on, while a later one finds the first and leaves the stored choice
    // alone.
    if (FrameRateToggle* kept = instance(engine()); kept && kept != this) {
        engine().destroy(&gameObject());
        return;
    }
    engine().markPersistent(&gameObject());
    apply(engine().prefs().getInt(kPrefKey, 0) != 0);
}

bool FrameRateToggle::shown() const {
    const auto* display = getComponent<FpsDisplay>();
    return display && display->enabled();
}

void FrameRateToggle::Toggle() {
    const bool show = !shown();
    engine().prefs().setInt(kPrefKey, show ? 1 : 0);
    apply(show);
}

void FrameRateToggle::apply(bool show) {
    if (auto* display = getComponent<FpsDisplay>()) {
        display->setEnabled(show);
    }
}

void FrameRateToggle::onUpdate() {
    if (eng::InputSystem::of(engine()).keyDown(kKey)) {
        Toggle();
    }
}

void FrameRateToggle::describe(eng::TypeBuilder<FrameRateToggle>& t) {
    t.name("FrameRateToggle").op("Toggle", &FrameRateToggle::Toggle);
}

void FrameRateSwitch::Toggle() {
    if (FrameRateToggle* toggle = FrameRateToggle::instance(engine())) {
        toggle->Toggle();
    }
}

void FrameRateSwitch::onUpdate() {
    if (eng::Label* text = label.get()) {
        const FrameRateToggle* toggle = FrameRateToggle::instance(engine());
        // Written on every update, so the label also follows a change made with the key. With no
        // kept toggle it reads "FPS OFF".
        text->setText(toggle && toggle->shown() ? "FPS ON" : "FPS OFF");
    }
}

void FrameRateSwitch::describe(eng::TypeBuilder<FrameRateSwitch>& t) {
    t.name("FrameRateSwitch").field("label", &FrameRateSwitch::label).op("Toggle", &FrameRateSwitch::Toggle);
}

} // namespace game
