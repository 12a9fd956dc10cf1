/*
 * Decides a scene's banner once after a short delay and passes back key presses to the concrete
 * handler. The delay is started either by the handler's own start or through a host component, and
 * a shared flag lets just the first of the two through. The concrete handlers differ in what the
 * key does: one quits, the others open the scene they name.
 */
#include "game/menus/back_key_handlers.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "game/ads/ad_initializer.h"
#include "game/state/scene_names.h"

namespace game {

namespace {

// The handler is held as a reference and looked up again after the wait, because it may be gone by
// then; in that case the banner is left as it is.
eng::Routine decideBannerLater(eng::Ref<BackKeyHandler> handler) {
    co_await eng::wait(BackKeyHandler::kBannerDelaySeconds);
    if (BackKeyHandler* h = handler.get()) {
        h->ShowingBannerStatus();
    }
}

} // namespace

void BackKeyHandler::onStart() {
    if (!m_bannerDecisionStarted) {
        m_bannerDecisionStarted = true;
        // The text has to stay equal to the operation name registered in describeShared.
        invoke("ShowingBannerStatus", kBannerDelaySeconds);
    }
}

void BackKeyHandler::decideBannerFrom(eng::Component& host) {
    if (!m_bannerDecisionStarted) {
        m_bannerDecisionStarted = true;
        // The routine belongs to the host, so it does not depend on this handler having started.
        host.startRoutine(decideBannerLater(this));
    }
}

void BackKeyHandler::onUpdate() {
    if (eng::InputSystem::of(engine()).backKeyPressed()) {
        backKeyPressed();
    }
}

void BackKeyHandler::ShowingBannerStatus() {
    if (ShowBannerInThisScene) {
        AdInitializer::ShowBannerView();
    } else {
        AdInitializer::HideBannerView();
    }
}

void MainMenuBackHandler::backKeyPressed() {
    eng::logInfo("MainMenuBackHandler: back key quits");
    engine().requestQuit(0);
}

void MainMenuBackHandler::describe(eng::TypeBuilder<MainMenuBackHandler>& t) {
    t.name("MainMenuBackHandler");
    describeShared(t);
}

void SelectionScreenBackHandler::backKeyPressed() {
    // The name is scene data: an unknown one opens the main menu rather than nothing.
    openCheckedScene(engine(), BackSceneName);
}

void SelectionScreenBackHandler::describe(eng::TypeBuilder<SelectionScreenBackHandler>& t) {
    t.name("SelectionScreenBackHandler");
    describeShared(t);
    t.field("BackSceneName", &SelectionScreenBackHandler::BackSceneName);
}

void GamePlaySceneBackHandler::backKeyPressed() {
    openCheckedScene(engine(), BackSceneName);
}

void GamePlaySceneBackHandler::describe(eng::TypeBuilder<GamePlaySceneBackHandler>& t) {
    t.name("GamePlaySceneBackHandler");
    describeShared(t);
    t.field("BackSceneName", &GamePlaySceneBackHandler::BackSceneName);
}

} // namespace game
