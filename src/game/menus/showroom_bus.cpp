/*
 * Looks up the body colour for the bus number in kBusModels and applies it to the listed renderers
 * once, on creation; assigning another number later does not repaint by itself.
 */
#include "game/menus/showroom_bus.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "game/state/bus_models.h"

namespace game {

void ShowroomBus::onCreated() {
    // Checking before the lookup keeps a negative or too large number from indexing outside the
    // table.
    if (vehicle < 0 || vehicle >= static_cast<int>(kBusModels.size())) {
        eng::logError("ShowroomBus on '{}': there is no bus {}; its colour stays", gameObject().path(),
                      vehicle);
        return;
    }
    const eng::Color color = kBusModels[static_cast<size_t>(vehicle)].bodyColor.toColor();
    for (const auto& part : parts) {
        if (eng::MeshRenderer* renderer = part.get()) {
            renderer->setColor(color);
        }
    }
}

void ShowroomBus::describe(eng::TypeBuilder<ShowroomBus>& t) {
    t.name("ShowroomBus").field("vehicle", &ShowroomBus::vehicle).field("parts", &ShowroomBus::parts);
}

} // namespace game
