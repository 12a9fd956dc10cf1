#pragma once

namespace eng {
class Registry;

/// Registers the render components: MeshRenderer, Camera, FollowCamera, MiniMapCamera,
/// MiniMapMarker, DirectionalLightSource, FogSettings.
void registerRenderTypes(Registry& registry);
} // namespace eng
