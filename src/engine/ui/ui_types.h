#pragma once

namespace eng {
class Registry;

/// Registers the UI component types: Canvas, RectLayout, Image, Text, Text3D, Button and the
/// on-screen driving controls.
void registerUiTypes(Registry& registry);
} // namespace eng
