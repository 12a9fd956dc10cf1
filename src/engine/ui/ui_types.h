#pragma once

namespace eng {
class Registry;

/// Registers the UI component types: Canvas, RectLayout, Image, Text, Text3D and Button.
void registerUiTypes(Registry& registry);
} // namespace eng
