#include "game/state/loading.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scene/scene_manager.h"
#include "game/state/game_contants.h"
#include "game/state/scene_names.h"

namespace game {

void Loading::setDots(const std::string& text) {
    if (eng::Label* label = mStart.get()) {
        label->setText(text);
    }
}

eng::Routine Loading::LoadScene() {
    setDots("");
    eng::SceneManager& scenes = engine().scenes();
    if (!scenes.byIndex(GameContants::currentScene)) {
        eng::logError("The loading screen has no scene with build index {}: opening {}",
                      GameContants::currentScene, SceneNames::kMainMenu);
        scenes.loadScene(SceneNames::kMainMenu);
        co_return;
    }
    std::shared_ptr<eng::AsyncSceneLoad> load = scenes.loadSceneAsync(GameContants::currentScene);
    while (!load->isDone()) {
        ++count;
        if (count >= 3) {
            count = 1;
            setDots("");
            co_await eng::wait(kStepSeconds);
        }
        setDots((mStart ? mStart->getText() : std::string()) + " . ");
        co_await eng::wait(kStepSeconds);
        co_await eng::nextFrame();
    }
    // A done load replaces this scene at the end of the frame, which ends this routine; one that
    // turned out to be broken leaves it here, and the player goes back to the main menu.
    co_await eng::nextFrame();
    if (load->failed()) {
        eng::logError("The loading screen could not open scene {}: opening {}", GameContants::currentScene,
                      SceneNames::kMainMenu);
        scenes.loadScene(SceneNames::kMainMenu);
    }
}

void Loading::onStart() {
    startRoutine(LoadScene());
}

void Loading::describe(eng::TypeBuilder<Loading>& t) {
    t.name("Loading").field("mStart", &Loading::mStart).field("count", &Loading::count);
}

} // namespace game
