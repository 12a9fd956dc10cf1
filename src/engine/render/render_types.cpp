#include "engine/render/render_types.h"

#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/clear_view_camera.h"
#include "engine/render/directional_light_source.h"
#include "engine/render/fog_settings.h"
#include "engine/render/follow_camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mini_map_camera.h"
#include "engine/render/mini_map_marker.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/terrain.h"

namespace eng {

void registerRenderTypes(Registry& registry) {
    registry.add<MeshRenderer>();
    registry.add<Camera>();
    registry.add<FollowCamera>();
    registry.add<ClearViewCamera>();
    registry.add<MiniMapCamera>();
    registry.add<MiniMapMarker>();
    registry.add<DirectionalLightSource>();
    registry.add<FogSettings>();
    registry.add<TextMesh>();
    // Terrain data lives in the scene layer; the terrain-to-mesh kit that turns it into meshes is
    // rendering's.
    registry.add<Terrain>();
}

} // namespace eng
