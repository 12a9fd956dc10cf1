/*
 * Simulates a video-ad network that keeps its placements stocked in the background. initialize
 * checks the game identifier and requests both built-in placements; each answer marks its
 * placement ready or empty. isReady restarts a request for an empty placement, and show consumes a
 * ready video, then requests the next one when it closes. The state of each placement lives in
 * m_placements, keyed by the resolved name.
 */
#include "engine/ads/sandbox_video_ads.h"

#include "engine/ads/ad_overlay.h"
#include "engine/core/log.h"

namespace eng {

namespace {
// A placement with any name other than the rewarded one is reported as a plain video.
const char* kindOf(const std::string& placement) {
    return placement == SandboxVideoAds::kRewardedPlacement ? "rewardedVideo" : "video";
}
void reportVideo(const std::string& placement, const char* what, const std::string& detail = {}) {
    AdSandbox::report({SandboxVideoAds::kName, kindOf(placement), what, detail});
}
} // namespace

const AdNetworkSettings& SandboxVideoAds::settings() const {
    return m_sandbox.settings().videoAds;
}

void SandboxVideoAds::checkCall(const char* call) const {
    if (m_sandbox.failureNow(settings()) == AdFailureMode::Throw) {
        throw AdSdkError(std::string("Video ads ") + call + ": the client library failed");
    }
}

std::string SandboxVideoAds::placementName(const std::string& placement) const {
    return placement.empty() ? std::string(kDefaultPlacement) : placement;
}

void SandboxVideoAds::initialize(const std::string& gameId, bool testMode) {
    checkCall("initialize");
    // Set even when the identifier is refused, so isInitialized() alone does not mean videos can
    // come; m_idValid is what blocks isReady and show.
    m_initialized = true;
    m_testMode = testMode;
    std::string why;
    m_idValid = settings().accepts(gameId, &why);
    if (!m_idValid) {
        logWarning("Video ads: game identifier refused ({}); no video will be ready", why);
        AdSandbox::report({kName, "sdk", "failed", why});
        return;
    }
    AdSandbox::report({kName, "sdk", "initialized", gameId});
    fill(kDefaultPlacement);
    fill(kRewardedPlacement);
}

// Requests a video unless one is pending or ready, so repeated calls are harmless. The map lookup
// creates the entry for a name seen for the first time.
void SandboxVideoAds::fill(const std::string& placement) {
    Placement& p = m_placements[placement];
    if (p.loading || p.ready) {
        return;
    }
    p.loading = true;
    reportVideo(placement, "requested", placement);
    AdLoadDecision d = m_sandbox.decideLoad(settings(), "");
    // An unanswered request leaves loading set, so the placement is neither ready nor requested
    // again.
    if (!d.answered) {
        return;
    }
    m_sandbox.post(settings(), [this, weak = m_sandbox.weak_from_this(), placement, d] {
        // Tested before m_placements is touched, so an answer arriving after the sandbox is gone
        // does nothing.
        if (!weak.lock()) {
            return;
        }
        Placement& p = m_placements[placement];
        p.loading = false;
        p.ready = d.filled;
        reportVideo(placement, d.filled ? "loaded" : "failed", d.error);
    });
}

bool SandboxVideoAds::isReady(const std::string& placement) {
    checkCall("isReady");
    if (!m_initialized || !m_idValid) {
        return false;
    }
    std::string name = placementName(placement);
    auto it = m_placements.find(name);
    // Covers a new name, a failed load and a video already used. The answer is false even though a
    // request has just begun, so callers have to ask again later.
    if (it == m_placements.end() || (!it->second.ready && !it->second.loading)) {
        fill(name);
        return false;
    }
    return it->second.ready;
}

void SandboxVideoAds::show(const std::string& placement, ResultHandler onResult) {
    checkCall("show");
    std::string name = placementName(placement);
    auto it = m_placements.find(name);
    AdOverlay* overlay = m_sandbox.overlay();
    // Reports and calls the handler before show returns, so a caller must be prepared for its
    // handler to run inside the call.
    auto fail = [&](const char* why) {
        reportVideo(name, "failed", why);
        if (onResult) {
            onResult(VideoShowResult::Failed);
        }
    };
    if (!m_initialized || !m_idValid || it == m_placements.end() || !it->second.ready || !overlay) {
        fail("not ready");
        return;
    }
    FullScreenAd ad;
    ad.network = kName;
    ad.kind = kindOf(name);
    ad.videoSeconds = settings().videoSeconds;
    ad.skippable = true;
    ad.onClosed = [this, name, onResult](bool finished) {
        reportVideo(name, "closed", finished ? "finished" : "skipped");
        // The refill is requested before the handler runs, so a handler that checks isReady finds
        // a request already made.
        fill(name);
        if (onResult) {
            onResult(finished ? VideoShowResult::Finished : VideoShowResult::Skipped);
        }
    };
    if (!overlay->showFullScreen(std::move(ad))) {
        fail("another ad is on screen");
        return;
    }
    // fill skips a ready placement, so this must be cleared by the time the close callback asks
    // for a refill. When the overlay refuses the video, it stays ready for another try.
    it->second.ready = false;
    reportVideo(name, "shown");
}

} // namespace eng
