#pragma once
#include "engine/navigation/recast/nav_mesh_builder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace eng {

/// The form of the bytes saveTiledNavMesh writes: our layout's version, Detour's data version and the
/// sizes Detour's tile data depends on, and the version of the bake itself.
std::string tiledNavMeshFormat();

/// The navmesh's parameters and every tile's Detour data, in tile order.
std::vector<uint8_t> saveTiledNavMesh(const dtNavMesh& mesh);

/// A navmesh made from bytes of saveTiledNavMesh. Every tile is checked (header, version, sizes)
/// before Detour sees it; damaged or foreign data gives null, after logging why.
NavMeshPtr loadTiledNavMesh(std::span<const uint8_t> data, const char* areaName);

} // namespace eng
