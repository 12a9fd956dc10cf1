/*
 * Picks one look for a passenger when its component is created and applies it to the object's
 * parts. onCreated takes the entry from a fixed table, either by the index set on the component or
 * by a hash of the object's name, then colours the child meshes found by path and scales the whole
 * object. The index that was used stays readable through appliedLook.
 */
#include "game/bus/passenger_look.h"

#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"

#include <cstdint>

namespace game {

namespace {

// Splits 0xRRGGBB into channels from 0 to 1 with full alpha: 0x3D7BD9 gives 61/255, 123/255 and
// 217/255.
eng::Color hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f};
}

// A part that is missing or has no MeshRenderer is skipped without a message.
void paint(eng::GameObject& root, const char* path, const eng::Color& color) {
    if (eng::GameObject* part = root.findChild(path)) {
        if (auto* r = part->getComponent<eng::MeshRenderer>()) {
            r->setColor(color);
        }
    }
}

} // namespace

const std::vector<PassengerLook::Look>& PassengerLook::looks() {
    static const std::vector<Look> all = {
        {hex(0x3D7BD9), hex(0x2B2F3A), hex(0xE8B996), hex(0x3A2A1E), 1.0f},
        {hex(0xD94A3D), hex(0x3B4A5C), hex(0xC68A5E), hex(0x1C1410), 0.96f},
        {hex(0x4CAF50), hex(0x5B4636), hex(0xF1C9A5), hex(0xC9A14A), 1.04f},
        {hex(0xF2C94C), hex(0x1F3A5F), hex(0x8D5A3B), hex(0x111111), 1.02f},
        {hex(0x9B59B6), hex(0x2E2E2E), hex(0xE0AC83), hex(0x6B3E26), 0.93f},
        {hex(0xFFFFFF), hex(0x6D6D6D), hex(0xB27A52), hex(0x2A1A12), 1.07f},
        {hex(0xE67E22), hex(0x24323F), hex(0xF3D2B5), hex(0x9C9C9C), 0.97f},
        {hex(0x1ABC9C), hex(0x4A3B2A), hex(0x6F4530), hex(0x0E0E0E), 1.0f},
    };
    return all;
}

int PassengerLook::lookForName(const std::string& name) {
    uint32_t h = 2166136261u; // FNV-1a: the same name gives the same look on every platform
    for (unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    // The remainder depends on the size of the table, so adding or removing an entry can change
    // the look of passengers picked by name.
    return static_cast<int>(h % looks().size());
}

void PassengerLook::onCreated() {
    const auto& all = looks();
    // Any index outside the table falls back to the name, not only -1: with eight looks, 8 is
    // treated the same way.
    m_applied = look >= 0 && look < static_cast<int>(all.size()) ? look : lookForName(gameObject().name());
    const Look& l = all[m_applied];
    eng::GameObject& root = gameObject();
    for (const char* part : {"Body/Torso", "ArmL/Mesh", "ArmR/Mesh"}) {
        paint(root, part, l.shirt);
    }
    for (const char* part : {"LegL/Mesh", "LegR/Mesh"}) {
        paint(root, part, l.trousers);
    }
    for (const char* part : {"Body/Neck", "Body/Head", "ArmL/Hand", "ArmR/Hand"}) {
        paint(root, part, l.skin);
    }
    paint(root, "Body/Hair", l.hair);
    // Multiplies the scale the object already has, so a size set beforehand is kept; running this
    // twice would apply the height twice.
    transform().setLocalScale(transform().localScale() * l.height);
}

void PassengerLook::describe(eng::TypeBuilder<PassengerLook>& t) {
    t.name("PassengerLook").field("look", &PassengerLook::look);
    t.op("appliedLook", &PassengerLook::appliedLook);
}

} // namespace game
