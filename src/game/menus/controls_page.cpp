/*
 * Fills two labels from one fixed table of keys and actions and shows or hides the page object
 * that holds them. Whether the page is open is read from that object rather than stored here, so
 * Toggle stays right when something else hides the page. Opening and closing both play the same
 * sound if a sound manager exists.
 */
#include "game/menus/controls_page.h"

#include "engine/core/engine.h"
#include "game/state/sound_manager.h"

namespace game {

const std::vector<std::pair<std::string, std::string>>& ControlsPage::controls() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::pair<std::string, std::string>> all = {
        {"W / Up", "accelerate"},
        {"S / Down", "brake"},
        {"S / Down, stopped", "press again and hold: reverse"},
        {"A D / Left Right", "steer"},
        {"Space", "hand brake"},
        {"R", "reverse gear on / off"},
        {"Q / E", "left / right indicator"},
        {"H", "horn"},
        {"L", "headlights"},
        {"C", "camera: chase, cab, top"},
        {"P", "pause / resume"},
        {"Return", "dismiss a hint"},
        {"Escape", "back"},
        {"F11", "full screen"},
    };
    return all;
}

void ControlsPage::Open() {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySound(0);
    }
    std::string keys, actions;
    for (const auto& [key, action] : controls()) {
        // Both texts get exactly one line break per entry, which keeps the nth key level with the
        // nth action. An entry with a line break of its own would shift all the rows below it in
        // that column.
        keys += key + "\n";
        actions += action + "\n";
    }
    if (eng::Label* k = keysText.get()) {
        k->setText(keys);
    }
    if (eng::Label* a = actionsText.get()) {
        a->setText(actions);
    }
    if (eng::GameObject* p = page.get()) {
        p->setActive(true);
    }
}

void ControlsPage::Close() {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->PlaySound(0);
    }
    if (eng::GameObject* p = page.get()) {
        p->setActive(false);
    }
}

void ControlsPage::Toggle() {
    if (isOpen()) {
        Close();
    } else {
        Open();
    }
}

bool ControlsPage::isOpen() const {
    const eng::GameObject* p = page.get();
    // This is the page's own switch, the one Open and Close set. Without a page the result is
    // false, so Toggle then calls Open.
    return p && p->activeSelf();
}

void ControlsPage::describe(eng::TypeBuilder<ControlsPage>& t) {
    t.name("ControlsPage").field("page", &ControlsPage::page);
    t.field("keysText", &ControlsPage::keysText).field("actionsText", &ControlsPage::actionsText);
    t.op("Open", &ControlsPage::Open).op("Close", &ControlsPage::Close).op("Toggle", &ControlsPage::Toggle);
    t.op("isOpen", &ControlsPage::isOpen);
}

} // namespace game
