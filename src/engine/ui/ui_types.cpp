/*
 * Adds the UI component types to the registry it is given, one call per type, and keeps no state
 * of its own.
 */
#include "engine/ui/ui_types.h"

#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"

namespace eng {

void registerUiTypes(Registry& registry) {
    registry.add<Canvas>();
    registry.add<RectLayout>();
    registry.add<UiImage>();
    registry.add<Label>();
    registry.add<Text3D>();
    registry.add<Button>();
}

} // namespace eng
