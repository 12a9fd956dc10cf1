/*
 * Creates a helper object that starts the platform spinner, waits and then opens a scene.
 * StartLoadingIndicator fills in the delay and the scene name before it calls Calling, because
 * Load reads both fields later. Control then passes by name from Calling to Run, which starts the
 * Load routine.
 */
#include "game/state/loading_indicator.h"

#include "engine/core/engine.h"
#include "engine/platform/app_services.h"
#include "game/state/scene_names.h"

namespace game {

void LoadingIndicator::StartLoadingIndicator(int RequiredLoadingDelay, std::string RequiredLoadingSceneName) {
    eng::Engine* engine = eng::Engine::current();
    if (!engine) {
        return;
    }
    eng::GameObject* o = engine->createObject("LoadingIndicator");
    auto* indicator = o->addComponent<LoadingIndicator>();
    indicator->LoadingDelay = RequiredLoadingDelay;
    indicator->CurrentLoadingScene = std::move(RequiredLoadingSceneName);
    indicator->Calling();
}

void LoadingIndicator::Calling() {
    // This delay comes on top of LoadingDelay: with a LoadingDelay of 3 the scene is requested
    // about 2 + 3 = 5 after the start.
    invoke("Run", 2);
}

void LoadingIndicator::Run() {
    startRoutine(Load());
    // Schedules the next round, so Calling and Run alternate for as long as the object exists.
    invoke("Calling", 2);
}

eng::Routine LoadingIndicator::Load() {
    eng::AppServices& app = engine().app();
    app.setActivityIndicatorStyle(kSmallSpinnerStyle);
    app.startActivityIndicator();
    co_await eng::wait(LoadingDelay);
    openCheckedScene(engine(), CurrentLoadingScene);
}

void LoadingIndicator::describe(eng::TypeBuilder<LoadingIndicator>& t) {
    t.name("LoadingIndicator").field("LoadingDelay", &LoadingIndicator::LoadingDelay);
    t.field("CurrentLoadingScene", &LoadingIndicator::CurrentLoadingScene);
    t.op("Calling", &LoadingIndicator::Calling).op("Run", &LoadingIndicator::Run);
}

} // namespace game
