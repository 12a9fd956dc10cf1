#pragma once
#include "engine/core/registry.h"
#include "engine/render/terrain_to_mesh.h"
#include "engine/scene/terrain.h"

namespace game {

/// When it starts, turns its terrain into meshes with the terrain-to-mesh kit: one child object of
/// the terrain per piece ("TerrainChunk_X_Z"), drawn with a texture from the terrain's base map or
/// its splat maps, and colliding as a mesh when asked.
class RunTime_Terrain_Convertion : public eng::Component {
public:
    eng::Ref<eng::Terrain> sourceTerrain;
    eng::TerrainConvertInfo convertInfo;
    bool generateBasemap = false;
    bool attachMeshCollider = false;

    void onStart() override;
    static void describe(eng::TypeBuilder<RunTime_Terrain_Convertion>& t);
};

} // namespace game
