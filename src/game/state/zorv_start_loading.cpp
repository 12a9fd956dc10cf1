/*
 * Schedules StartLoading by name once the animation time plus a margin of 0.2 has passed, 1.2 with
 * the default, then opens SceneToLoad through the checked open.
 */
#include "game/state/zorv_start_loading.h"

#include "game/state/scene_names.h"

namespace game {

void ZorvStartLoading::onStart() {
    invoke("StartLoading", AnimationTime + 0.2);
}

void ZorvStartLoading::StartLoading() {
    openCheckedScene(engine(), SceneToLoad);
}

void ZorvStartLoading::describe(eng::TypeBuilder<ZorvStartLoading>& t) {
    t.name("ZorvStartLoading").field("SceneToLoad", &ZorvStartLoading::SceneToLoad);
    t.field("AnimationTime", &ZorvStartLoading::AnimationTime)
        .op("StartLoading", &ZorvStartLoading::StartLoading);
}

} // namespace game
