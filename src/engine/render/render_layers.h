#pragma once
#include <cstdint>

namespace eng {

/// Layer bits of mesh renderers (MeshRenderer::layer) and camera culling masks (Camera::cullingMask).
/// A camera draws a renderer when the renderer's layer bits and the camera's mask share a bit.
namespace layers {
/// Ordinary scene objects.
inline constexpr uint32_t kDefault = 1u << 0;
/// Drawn only by mini-map cameras (markers, route lines).
inline constexpr uint32_t kMiniMap = 1u << 1;
/// Ground and roads: drawn by the main views and by the mini-map.
inline constexpr uint32_t kGround = 1u << 2;
inline constexpr uint32_t kAll = 0xffffffffu;
/// What an ordinary camera draws: everything but the mini-map's own layer.
inline constexpr uint32_t kMainViewMask = kAll & ~kMiniMap;
/// What a mini-map camera draws.
inline constexpr uint32_t kMiniMapViewMask = kMiniMap | kGround;
} // namespace layers

} // namespace eng
