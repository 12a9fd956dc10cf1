#pragma once
#include "engine/ads/sandbox_audience_network.h"
#include "engine/core/registry.h"
#include "engine/platform/app_services.h"
#include "game/ads/ad_support.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace game {

/// What the Audience Network banner and rectangle scripts share: the remembered position and
/// orientation, re-placing the view when the screen turns, the test-scene buttons and the retry
/// of failed loads.
class AnViewScript : public eng::Component {
public:
    eng::AnAdPosition currentAdViewPosition = eng::AnAdPosition::Custom;
    eng::ScreenOrientation currentScreenOrientation = eng::ScreenOrientation::Unknown;
    /// The network's placement; empty takes the edition's (ads/placements/<kind> in the config).
    std::string placementId;

    /// Moves the view on: Custom, Top, Bottom, Custom...
    void ChangePosition();
    void NextScene();

    void onUpdate() override;
    /// The view that is current (disposed or not), or null.
    eng::AnAdView* currentView() const { return m_view.get(); }
    /// Seconds the next retry of a failed load waits.
    double nextRetrySeconds() const { return m_retry.peek(); }
    bool retryWaiting() const { return m_retryRoutine != 0; }
    /// Run by the retry routine when its wait is over.
    void runRetry(void (*reload)(AnViewScript&));

protected:
    void SetAdViewPosition(eng::AnAdPosition position);
    void orientationCheck();
    std::string placementFor(const char* kind) const;
    /// Calls `reload` on this script after the backoff delay (real seconds, so a paused game still
    /// retries), replacing a retry already waiting.
    void scheduleRetry(void (*reload)(AnViewScript&));
    void cancelRetry();
    void disposeView();

    std::shared_ptr<eng::AnAdView> m_view;
    RetryBackoff m_retry;

private:
    eng::RoutineId m_retryRoutine = 0;
    glm::ivec2 m_lastScreen{0, 0};
};

} // namespace game
