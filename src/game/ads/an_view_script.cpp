/*
 * Moves, re-places and retries an ad view that derived scripts create and store in m_view. A
 * changed screen size leads from onUpdate to orientationCheck, which places the view again through
 * SetAdViewPosition. A failed load goes through scheduleRetry to a waiting routine, which calls
 * runRetry and so the derived script's reload function. m_retryRoutine holds the id of the one
 * waiting routine and is zero when there is none.
 */
#include "game/ads/an_view_script.h"

#include "engine/core/engine.h"
#include "game/state/scene_names.h"

#include <stdexcept>

namespace game {

namespace {
// The reload step is a plain function pointer, so a derived script passes a function without
// captures that casts the base reference back to its own type.
eng::Routine retryLater(AnViewScript* self, double delaySeconds, void (*reload)(AnViewScript&)) {
    co_await eng::waitUnscaled(delaySeconds);
    self->runRetry(reload);
}
} // namespace

void AnViewScript::ChangePosition() {
    adGuarded("Loging Flurry", [&] {
        // Throwing here skips the switch, so the remembered position does not advance while there
        // is no view.
        if (!m_view) {
            throw std::runtime_error("there is no ad view to move");
        }
        switch (currentAdViewPosition) {
        case eng::AnAdPosition::Custom:
            SetAdViewPosition(eng::AnAdPosition::Top);
            break;
        case eng::AnAdPosition::Top:
            SetAdViewPosition(eng::AnAdPosition::Bottom);
            break;
        case eng::AnAdPosition::Bottom:
            SetAdViewPosition(eng::AnAdPosition::Custom);
            break;
        }
    });
}

void AnViewScript::NextScene() {
    openCheckedScene(engine(), "InterstitialAdScene");
}

void AnViewScript::SetAdViewPosition(eng::AnAdPosition position) {
    adGuarded("Loging Flurry", [&] {
        if (!m_view) {
            throw std::runtime_error("there is no ad view to place");
        }
        switch (position) {
        case eng::AnAdPosition::Custom:
            m_view->show(0.0f, 100.0f);
            break;
        case eng::AnAdPosition::Top:
        case eng::AnAdPosition::Bottom:
            m_view->show(position);
            break;
        default:
            return;
        }
        // Reached only after show has returned: an exception from it, or a value outside the three
        // cases, leaves the remembered position as it was.
        currentAdViewPosition = position;
    });
}

void AnViewScript::orientationCheck() {
    adGuarded("Loging Flurry", [&] {
        eng::ScreenOrientation now = engine().app().orientation();
        // The new orientation is recorded only when a view exists, so a turn without one still
        // counts as a change at a later check.
        if (m_view && now != currentScreenOrientation) {
            SetAdViewPosition(currentAdViewPosition);
            currentScreenOrientation = now;
        }
    });
}

void AnViewScript::onUpdate() {
    // The orientation check runs only when the screen changes size: two integer compares a frame.
    const eng::AppServices& app = engine().app();
    glm::ivec2 screen{app.screenWidth(), app.screenHeight()};
    if (screen != m_lastScreen) {
        // A remembered size of (0, 0) means no frame has been seen. Going from that to 1080 x 1920
        // only stores the size; going on to 1920 x 1080 runs the check.
        bool first = m_lastScreen == glm::ivec2(0, 0);
        m_lastScreen = screen;
        if (!first) {
            orientationCheck();
        }
    }
}

std::string AnViewScript::placementFor(const char* kind) const {
    if (!placementId.empty()) {
        return placementId;
    }
    return engine().configString(std::string("ads/placements/") + kind, "");
}

void AnViewScript::scheduleRetry(void (*reload)(AnViewScript&)) {
    // Stops a waiting routine first, so at most one retry is pending however many failures arrive.
    cancelRetry();
    double delay = m_retry.next();
    eng::logInfo("Ad view load failed; retrying in {} s", delay);
    m_retryRoutine = startRoutine(retryLater(this, delay, reload));
}

// The id is cleared before reload because the load methods begin with cancelRetry, which would
// otherwise stop the very routine that is making this call.
void AnViewScript::runRetry(void (*reload)(AnViewScript&)) {
    m_retryRoutine = 0; // this routine ends with the call; a new failure may start the next one
    reload(*this);
}

void AnViewScript::cancelRetry() {
    if (m_retryRoutine) {
        stopRoutine(m_retryRoutine);
        m_retryRoutine = 0;
    }
}

// The pointer is kept after disposal, so a non-null m_view does not prove that the view is still
// live.
void AnViewScript::disposeView() {
    if (m_view) {
        m_view->dispose();
    }
}

} // namespace game
