#pragma once
#include "engine/navigation/nav_system.h"
#include <memory>
#include <span>

class dtNavMesh;

namespace eng {

struct NavMeshDeleter {
    void operator()(dtNavMesh* mesh) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

/// Bakes a tiled Detour navmesh whose walkable surface is the triangles marked `area` (the others only
/// block). Returns null, after logging why, when the geometry or the settings are unusable.
NavMeshPtr buildTiledNavMesh(NavArea area, std::span<const NavTriangle> triangles,
                             const NavBakeSettings& settings);

/// Changes whenever buildTiledNavMesh would give other tiles for the same triangles and settings, so
/// that navmeshes stored by an older bake are not used.
inline constexpr int navBakeVersion = 1;

/// The Detour polygon flag every walkable polygon carries.
inline constexpr unsigned short navPolyFlagWalk = 1;

} // namespace eng
