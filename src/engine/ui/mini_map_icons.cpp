/*
 * Adds an icon to the draw list for each mini-map marker that has one, in each camera view that
 * draws the mini-map layer. It gathers the usable markers once, gets their sprites to the
 * renderer, then projects each marker into each view and appends a clipped rectangle. The list's
 * cameras must already be filled in, since they decide which views get icons.
 */
#include "engine/ui/mini_map_icons.h"

#include "engine/core/engine.h"
#include "engine/render/active_list.h"
#include "engine/render/instance_batcher.h"
#include "engine/render/mini_map_marker.h"
#include "engine/render/render_layers.h"
#include "engine/render/render_system.h"
#include "engine/ui/sprite_library.h"

#include <vector>

namespace eng {

void appendMiniMapIcons(RenderSystem& render, DrawList& list, SpriteLibrary& sprites) {
    std::vector<const MiniMapMarker*> markers;
    for (const MiniMapMarker* m : ActiveList<MiniMapMarker>::items(render.engine())) {
        if (m->isActiveAndEnabled() && !m->removed() && !m->icon.empty()) {
            markers.push_back(m);
        }
    }
    if (markers.empty()) {
        return;
    }
    Renderer& renderer = render.renderer();
    // All sprites are requested before the single upload, and both come before the loop that asks
    // for their ids.
    for (const MiniMapMarker* m : markers) {
        sprites.request(m->icon);
    }
    sprites.upload(renderer);
    for (const CameraView& camera : list.cameras) {
        // Mini-map views: corner cameras that draw the mini-map layer.
        if ((camera.layerMask & layers::kMiniMap) == 0 || camera.viewport.width <= 0.0f ||
            camera.viewport.height <= 0.0f) {
            continue;
        }
        const PixelRect& vp = camera.viewport;
        // The aspect division relies on the check above having skipped views with no height.
        const glm::mat4 viewProj = projectionFor(camera, vp.width / vp.height) * camera.view;
        list.setClip(vp);
        for (const MiniMapMarker* m : markers) {
            const glm::vec3 at3 = glm::vec3(render.drawnWorldMatrix(m->gameObject())[3]);
            const glm::vec4 clip = viewProj * glm::vec4(at3, 1.0f);
            // Skips points at or behind the camera plane of a perspective view, and keeps the
            // divide below away from zero.
            if (clip.w <= 1e-6f) {
                continue;
            }
            const glm::vec2 ndc = glm::vec2(clip) / clip.w;
            const float half = m->iconSizePx * 0.5f;
            const glm::vec2 at(vp.x + (ndc.x * 0.5f + 0.5f) * vp.width,
                               vp.y + (0.5f - ndc.y * 0.5f) * vp.height);
            // Tests the icon's edges, not its centre. A 16 pixel icon centred 5 pixels left of the
            // view still reaches 3 pixels into it, so it is added and the clip trims the rest.
            if (at.x + half < vp.x || at.y + half < vp.y || at.x - half > vp.x + vp.width ||
                at.y - half > vp.y + vp.height) {
                continue;
            }
            UiRect r;
            r.rect = {at.x - half, at.y - half, m->iconSizePx, m->iconSizePx};
            r.color = m->color;
            r.sprite = sprites.idFor(m->icon, &renderer);
            list.addRect(r);
        }
        // Ends this view's clip so that it does not cut what is appended to the list later.
        list.clearClip();
    }
}

} // namespace eng
