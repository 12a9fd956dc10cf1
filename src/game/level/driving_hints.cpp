/*
 * Steps through a fixed list of hints, showing the current one only while the HUD on the same
 * object reports driving. onUpdate() opens and closes the panel as that state changes, and
 * DismissHint() moves the index on. After the last hint a flag is saved in the preferences, and
 * onStart() reads it back in later runs.
 */
#include "game/level/driving_hints.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/platform/preferences.h"
#include "game/level/hud.h"
#include "game/state/pref_keys.h"

namespace game {

const std::vector<std::string>& DrivingHints::hints() {
    static const std::vector<std::string> all = {
        "W or Up drives, S or Down brakes; A and D or Left and Right steer.",
        "Stop inside the yellow zone of the bus stop and wait until the bar fills: the doors open.",
        "To reverse, brake to a stop, then press the brake again and hold it (or press R).",
        "Q and E: indicators.  H: horn.  L: lights.  C: camera.  P: pause.",
    };
    return all;
}

void DrivingHints::onStart() {
    m_done = engine().prefs().getInt(PrefKeys::kHintsDone, 0) == 1;
    show(false);
}

void DrivingHints::show(bool visible) {
    m_showing = visible;
    if (eng::GameObject* p = panel.get()) {
        p->setActive(visible);
    }
    if (!visible) {
        return;
    }
    if (eng::Label* t = text.get()) {
        // The index is in range here because DismissHint() calls show(true) only below the list's
        // size, and m_done stops onUpdate() after that.
        t->setText(hints()[m_index]);
    }
    if (eng::Label* c = counter.get()) {
        c->setText(std::to_string(m_index + 1) + "/" + std::to_string(hints().size()));
    }
}

void DrivingHints::DismissHint() {
    // A dismissal while the panel is hidden must not skip a hint the player has not seen.
    if (!m_showing) {
        return;
    }
    ++m_index;
    if (m_index < static_cast<int>(hints().size())) {
        show(true);
        return;
    }
    show(false);
    m_done = true;
    engine().prefs().setInt(PrefKeys::kHintsDone, 1);
    engine().prefs().save();
}

void DrivingHints::onUpdate() {
    if (m_done) {
        return;
    }
    const HUD* hud = getComponent<HUD>();
    const bool driving = hud && hud->isDriving();
    // Acts only on a change of state. The index is kept while hidden, so after a pause the same
    // hint returns.
    if (driving != m_showing) {
        show(driving); // hints wait behind dialogs and the pause
    }
    static const eng::KeyId enter = eng::Input::keyId("return");
    if (m_showing && eng::InputSystem::of(engine()).keyDown(enter)) {
        DismissHint();
    }
}

void DrivingHints::describe(eng::TypeBuilder<DrivingHints>& t) {
    t.name("DrivingHints").field("panel", &DrivingHints::panel).field("text", &DrivingHints::text);
    t.field("counter", &DrivingHints::counter);
    t.op("DismissHint", &DrivingHints::DismissHint).op("showing", &DrivingHints::showing);
    t.op("done", &DrivingHints::done);
}

} // namespace game
