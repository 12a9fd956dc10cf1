#pragma once
#include "engine/core/registry.h"
#include "engine/render/image.h"
#include "engine/scene/mesh_data.h"

#include <memory>
#include <vector>

namespace eng {

class Terrain;

/// How the terrain-to-mesh kit cuts a terrain into meshes and paints them. Scene files write it as
/// {"chunksX": 2, "chunksZ": 2, "verticesX": 17, "verticesZ": 17, "baseMapResolution": 64,
/// "splatMapResolution": 256}; every key is optional.
struct TerrainConvertInfo {
    /// Meshes along X and Z (the terrain is cut into chunksX x chunksZ pieces).
    int chunksX = 1;
    int chunksZ = 1;
    /// Grid points per chunk along X and Z, edges shared with the neighbours.
    int verticesX = 33;
    int verticesZ = 33;
    /// Pixels per side of the base map (the splat colours mixed, no detail).
    int baseMapResolution = 64;
    /// Pixels per side of the texture made from the splat maps (each layer with its own grain).
    int splatMapResolution = 256;
    bool operator==(const TerrainConvertInfo&) const = default;
};

template <>
struct FieldCodec<TerrainConvertInfo> {
    static Json toJson(const TerrainConvertInfo& c);
    static void fromJson(const Json& j, TerrainConvertInfo& c, LoadContext& ctx);
};

/// One mesh of a converted terrain, in the terrain object's own frame.
struct TerrainChunk {
    std::shared_ptr<const MeshData> mesh;
    int indexX = 0;
    int indexZ = 0;
};

/// What the kit makes of a terrain: its meshes (smooth normals, texture coordinates across the whole
/// terrain) and one texture for all of them.
struct TerrainConversion {
    std::vector<TerrainChunk> chunks;
    std::shared_ptr<const Image> texture;
};

/// Converts a terrain: the texture is the base map when `generateBasemap`, else the one made from
/// the splat maps. An invalid terrain (see Terrain::valid) gives nothing, with the reason.
TerrainConversion convertTerrain(const Terrain& terrain, const TerrainConvertInfo& info, bool generateBasemap,
                                 std::string* why = nullptr);
/// The splat colours mixed by their weights, `resolution` pixels per side (rows along -Z: the top
/// row is the terrain's far edge, +Z).
std::shared_ptr<Image> terrainBaseMap(const Terrain& terrain, int resolution);
/// The splat layers mixed by their weights, each layer with a grain of its own so grass, sand and
/// rock read as such up close.
std::shared_ptr<Image> terrainSplatTexture(const Terrain& terrain, int resolution);

} // namespace eng
