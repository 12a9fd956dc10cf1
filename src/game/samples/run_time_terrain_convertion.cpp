/*
 * Converts the referenced terrain once, at start, and builds the scene objects that show the
 * result. eng::convertTerrain does the geometry and returns a list of chunks plus one texture;
 * onStart then walks the chunks and hangs each under the terrain's own object. A missing terrain
 * or a failed conversion is logged and creates no objects.
 */
#include "game/samples/run_time_terrain_convertion.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"

#include <fmt/format.h>

namespace game {

void RunTime_Terrain_Convertion::onStart() {
    eng::Terrain* terrain = sourceTerrain.get();
    if (!terrain) {
        eng::logError("RunTime_Terrain_Convertion on '{}': no terrain to convert", gameObject().path());
        return;
    }
    std::string why;
    // `why` is passed by address so that the failure message below can give the reason.
    const eng::TerrainConversion result = eng::convertTerrain(*terrain, convertInfo, generateBasemap, &why);
    if (result.chunks.empty()) {
        eng::logError("RunTime_Terrain_Convertion: the terrain '{}' cannot be converted: {}",
                      terrain->gameObject().path(), why);
        return;
    }
    // A chunk with indexX 1 and indexZ 2 becomes "TerrainChunk_1_2".
    for (const eng::TerrainChunk& chunk : result.chunks) {
        eng::GameObject* o = engine().createObject(
            fmt::format("TerrainChunk_{}_{}", chunk.indexX, chunk.indexZ), &terrain->gameObject());
        auto* r = o->addComponent<eng::MeshRenderer>();
        r->setMeshData(chunk.mesh);
        // All chunks share the one texture of the conversion.
        r->material().setMainTexture(result.texture);
        // The collider gets the same mesh data as the renderer, so collisions follow the drawn
        // surface.
        if (attachMeshCollider) {
            o->addComponent<eng::MeshCollider>()->setMeshData(chunk.mesh);
        }
    }
}

void RunTime_Terrain_Convertion::describe(eng::TypeBuilder<RunTime_Terrain_Convertion>& t) {
    t.name("RunTime_Terrain_Convertion").field("sourceTerrain", &RunTime_Terrain_Convertion::sourceTerrain);
    t.field("convertInfo", &RunTime_Terrain_Convertion::convertInfo)
        .field("generateBasemap", &RunTime_Terrain_Convertion::generateBasemap)
        .field("attachMeshCollider", &RunTime_Terrain_Convertion::attachMeshCollider);
}

} // namespace game
