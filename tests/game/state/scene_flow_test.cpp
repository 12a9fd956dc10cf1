/*
 * Follows the game from scene to scene by running fixed 1/60 s frames and watching the current
 * scene's name. Three routes are covered: the timed forward from the start-up scene, the relay
 * scene that reads its target from the preferences, and the loading screen that takes a build
 * index from GameContants::currentScene. Targets that are unknown, empty or broken must end in the
 * main menu. Waits are counted in frames and have an upper limit, so a scene that never opens
 * fails a check instead of hanging the run.
 */
#include "engine/core/log.h"
#include "engine/ui/label.h"
#include "game/state/game_contants.h"
#include "game/state/loading_indicator.h"
#include "game/state/zorv_application.h"
#include "game/support/game_fixture.h"

#include "engine/platform/app_services.h"

using game_test::GameFixture;

namespace {

class SceneFlow : public GameFixture {};

TEST_F(SceneFlow, StartUpOpensTheMainMenuAfterItsAnimationTime) {
    ASSERT_TRUE(scenes->loadSceneNow(0));
    int frames = framesUntilScene("MainMenu");
    // The forwarder starts in the first frame (t = 1/60 s) and waits 1 s of animation + 0.2 s; the
    // change applies at the end of the frame in which the wait ends.
    EXPECT_EQ(frames, 73);
    // 1/60 + 1.2 s is 73/60 s, which agrees with the 73 frames counted above.
    EXPECT_NEAR(engine->time().time(), 1.0 / 60.0 + 1.2, 1e-9);
}

TEST_F(SceneFlow, RelayOpensTheStoredScene) {
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
    game::ZorvApplication::LoadLevel("StartUp");
    EXPECT_EQ(prefs.getString("ZorvSceneToLoadName"), "StartUp");
    EXPECT_EQ(prefs.saveCount(), 0) << "the relay target is not saved by itself";
    // Each hop takes one frame: the first opens the relay, the second the scene it read from the
    // preferences.
    frames(1);
    EXPECT_EQ(scenes->current().name, "ZorvInGameLoading");
    frames(1);
    EXPECT_EQ(scenes->current().name, "StartUp");
}

TEST_F(SceneFlow, RelayWithAnUnknownOrEmptyNameOrItsOwnNameOpensTheMainMenu) {
    for (const char* name : {"NoSuchScene", "", "ZorvInGameLoading"}) {
        ASSERT_TRUE(scenes->loadSceneNow("StartUp"));
        // The listener has also recorded the StartUp load just above; clearing leaves only the
        // scenes LoadLevel causes.
        loaded.clear();
        game::ZorvApplication::LoadLevel(name);
        frames(2);
        // The relay appears once even when it is its own target, which shows that it does not
        // reopen itself.
        EXPECT_EQ(loaded, (std::vector<std::string>{"ZorvInGameLoading", "MainMenu"}))
            << "name '" << name << "'";
    }
}

TEST_F(SceneFlow, OpeningTheRelayDirectlyWithNothingStoredOpensTheMainMenu) {
    ASSERT_TRUE(scenes->loadSceneNow("ZorvInGameLoading"));
    frames(1);
    EXPECT_EQ(scenes->current().name, "MainMenu");
}

TEST_F(SceneFlow, LoadingIndicatorOpensItsSceneTwoSecondsPlusItsDelayAfterTheStart) {
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
    game::LoadingIndicator::StartLoadingIndicator(6, "StartUp");
    int frames = framesUntilScene("StartUp");
    // 6 s of delay plus 2 s is 480 frames, with two frames of leeway for when the start and the
    // change fall.
    EXPECT_NEAR(frames / 60.0, 8.0, 2.0 / 60.0);
    EXPECT_TRUE(engine->app().activityIndicatorRunning());
}

} // namespace

namespace {

class LoadingScreen : public game_test::GameFixture {};

TEST_F(LoadingScreen, AnimatesItsDotsUntilTheBackgroundLoadReplacesIt) {
    // Set before the loading scene opens, because that scene takes its target from this static.
    game::GameContants::currentScene = 0;
    ASSERT_TRUE(scenes->loadSceneNow("Loading"));
    eng::GameObject* dots = engine->findByPath("Canvas/Panel/Dots");
    ASSERT_TRUE(dots);
    // The dots object goes away with its scene, so the loop asks this reference each frame instead
    // of keeping the raw pointer.
    eng::ObjectRef dotsRef(dots);
    std::vector<std::string> shown;
    int frameCount = 0;
    while (scenes->current().name == "Loading" && frameCount < 600) {
        engine->runFrame(kFrame);
        ++frameCount;
        if (eng::GameObject* d = dotsRef.get()) {
            std::string t = d->getComponent<eng::Label>()->getText();
            // Only changes are kept, so a text that stays for many frames is listed once.
            if (shown.empty() || shown.back() != t) {
                shown.push_back(t);
            }
        }
    }
    EXPECT_EQ(scenes->current().name, "StartUp") << "the loading screen opens build index currentScene";
    // Must stay fatal: the range of five entries built below would run past the end of a shorter
    // list.
    ASSERT_GE(shown.size(), 5u);
    std::vector<std::string> cycle = {" . ", " .  . ", "", " . ", " .  . "};
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), cycle)
        << "one dot, two dots, cleared, one again...";
    EXPECT_NEAR(frameCount / 60.0, eng::SceneManager::kMinBackgroundLoadSeconds, 0.1);
}

TEST_F(LoadingScreen, ABrokenTargetSceneFileSendsThePlayerToTheMainMenu) {
    // The start-up scene's file turns out to be broken when the loading screen reads it.
    scenes->setSceneReader([](const eng::SceneEntry& e, eng::LoadError* error) -> std::shared_ptr<eng::Json> {
        // Only this scene gets the broken content, an object with a misspelt key; the others, the
        // main menu included, still load from their real files.
        if (e.name == "StartUp") {
            return std::make_shared<eng::Json>(
                eng::Json::parse(R"({"format": 1, "objects": [{"nmae": "X"}]})"));
        }
        return eng::readJsonAsset("scenes/" + e.file, "missing scene file", error);
    });
    eng::QuietConsole quiet;
    game::GameContants::currentScene = 0;
    ASSERT_TRUE(scenes->loadSceneNow("Loading"));
    // The helper returns its limit when the scene never opens, so anything below 200 means that
    // the menu was reached.
    EXPECT_LT(framesUntilScene("MainMenu", 200), 200);
    EXPECT_FALSE(engine->quitRequested());
}

TEST_F(LoadingScreen, AnUnknownTargetIndexOpensTheMainMenuInsteadOfHanging) {
    game::GameContants::currentScene = 42;
    ASSERT_TRUE(scenes->loadSceneNow("Loading"));
    // An index outside the build table has nothing to load, so the menu must come almost at once,
    // without the loading screen's usual waiting time.
    EXPECT_LE(framesUntilScene("MainMenu", 100), 3);
}

} // namespace
