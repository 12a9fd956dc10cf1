/*
 * Simulates an ad network in three formats: banners drawn as boxes, interstitials and rewarded
 * videos that fill the screen. The network object takes an application identifier first and then
 * hands out ad objects, which hold weak links to the sandbox. A load is decided when it is
 * requested, its answer goes through the sandbox's queue, and the answer sets the ad's flags and
 * raises its events at a later frame. Showing goes through the sandbox's overlay, and a
 * full-screen ad must be loaded again after each successful show. Steps along the way are also
 * reported to the sandbox's activity listeners.
 */
#include "engine/ads/sandbox_admob.h"

#include "engine/ads/ad_overlay.h"
#include "engine/core/log.h"

namespace eng {

namespace {

// Both banner sizes report as "banner"; the same text is passed to the overlay as the kind of box.
const char* sizeKind(AdMobSize size) {
    return size == AdMobSize::MediumRectangle ? "rectangle" : "banner";
}

glm::vec2 frameOf(AdMobSize size) {
    switch (size) {
    case AdMobSize::Banner:
        return {320.0f, 50.0f};
    case AdMobSize::SmartBanner:
        return {1280.0f, 90.0f};
    case AdMobSize::MediumRectangle:
        return {300.0f, 250.0f};
    }
    // Reached only by a value outside the enum. Without it the function would end without
    // returning, which is undefined behaviour.
    return {320.0f, 50.0f};
}

// Anchors are fractions of the screen with y growing downwards: Top is (0.5, 0), Bottom is (0.5,
// 1) and BottomRight is (1, 1).
glm::vec2 anchorOf(AdMobPosition position) {
    switch (position) {
    case AdMobPosition::Top:
        return {0.5f, 0.0f};
    case AdMobPosition::Bottom:
        return {0.5f, 1.0f};
    case AdMobPosition::TopLeft:
        return {0.0f, 0.0f};
    case AdMobPosition::TopRight:
        return {1.0f, 0.0f};
    case AdMobPosition::BottomLeft:
        return {0.0f, 1.0f};
    case AdMobPosition::BottomRight:
        return {1.0f, 1.0f};
    case AdMobPosition::Center:
        return {0.5f, 0.5f};
    }
    return {0.5f, 0.0f};
}

void reportAdMob(const char* kind, const char* what, const std::string& detail = {}) {
    AdSandbox::report({SandboxAdMob::kName, kind, what, detail});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Banner views

AdMobBannerView::AdMobBannerView(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId, AdMobSize size,
                                 AdMobPosition position)
    : m_sandbox(std::move(sandbox)), m_adUnitId(std::move(adUnitId)), m_size(size), m_position(position) {}

// Takes the box off the overlay if the view goes away while drawn. The lock fails once the sandbox
// is going down, and then there is nothing to call. Unlike refresh(), this reports no "hidden".
AdMobBannerView::~AdMobBannerView() {
    if (auto sb = m_sandbox.lock(); sb && m_panel) {
        if (AdOverlay* overlay = sb->overlay()) {
            overlay->hideBox(m_panel);
        }
    }
}

void AdMobBannerView::loadAd() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->admob().checkCall("loadAd");
    if (m_destroyed || m_loading) {
        return;
    }
    reportAdMob(sizeKind(m_size), "requested", m_adUnitId);
    // The outcome is fixed here, at request time, and copied into the answer. A network
    // initialised between request and answer therefore doesn't rescue a load that was already
    // refused.
    AdLoadDecision d = sb->decideLoad(sb->admob().settings(), sb->admob().loadProblem(m_adUnitId));
    // Set before the silent case returns, since only an answer clears it: a request that is never
    // answered leaves the view loading, and later loadAd() calls return without a new request.
    m_loading = true;
    if (!d.answered) {
        return;
    }
    // The captured shared pointer keeps the view alive until its answer has run.
    // shared_from_this() needs the view to be owned by a shared_ptr, as createBannerView()
    // arranges.
    sb->post(sb->admob().settings(), [self = shared_from_this(), d] {
        self->m_loading = false;
        // A view destroyed while its request was under way raises neither event.
        if (self->m_destroyed) {
            return;
        }
        if (d.filled) {
            self->m_loaded = true;
            reportAdMob(sizeKind(self->m_size), "loaded");
            // Runs before the event, so a handler already sees the banner on screen if show() came
            // before the load finished.
            self->refresh();
            self->onAdLoaded.raise();
        } else {
            reportAdMob(sizeKind(self->m_size), "failed", d.error);
            self->onAdFailedToLoad.raise(d.error);
        }
    });
}

// May be called before the ad has loaded: the wish is kept in m_shown, and the loaded answer draws
// the box through refresh().
void AdMobBannerView::show() {
    if (auto sb = m_sandbox.lock()) {
        sb->admob().checkCall("show");
    }
    if (m_destroyed) {
        return;
    }
    m_shown = true;
    refresh();
}

void AdMobBannerView::hide() {
    if (auto sb = m_sandbox.lock()) {
        // May throw before m_shown changes, in which case the banner stays as it was.
        sb->admob().checkCall("hide");
    }
    m_shown = false;
    refresh();
}

void AdMobBannerView::destroy() {
    m_destroyed = true;
    m_shown = false;
    m_loaded = false;
    refresh();
}

// Brings the overlay box in line with the flags, so callers change the flags first and then call
// this. m_panel is 0 while no box is up, which makes repeated calls harmless: a second show() adds
// no second box and no second report.
void AdMobBannerView::refresh() {
    auto sb = m_sandbox.lock();
    AdOverlay* overlay = sb ? sb->overlay() : nullptr;
    bool wanted = m_loaded && m_shown && !m_destroyed;
    if (wanted && !m_panel && overlay) {
        m_panel = overlay->showBox(SandboxAdMob::kName, sizeKind(m_size), anchorOf(m_position), {0.0f, 0.0f},
                                   frameOf(m_size));
        reportAdMob(sizeKind(m_size), "shown");
    } else if (!wanted && m_panel) {
        if (overlay) {
            overlay->hideBox(m_panel);
        }
        // Cleared even when the overlay is already gone, so the view doesn't keep the handle of a
        // box that no longer exists.
        m_panel = 0;
        reportAdMob(sizeKind(m_size), "hidden");
    }
}

// ---------------------------------------------------------------------------------------------
// Interstitials

AdMobInterstitial::AdMobInterstitial(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId)
    : m_sandbox(std::move(sandbox)), m_adUnitId(std::move(adUnitId)) {}

void AdMobInterstitial::loadAd() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->admob().checkCall("loadAd");
    if (m_destroyed || m_loading) {
        return;
    }
    reportAdMob("interstitial", "requested", m_adUnitId);
    AdLoadDecision d = sb->decideLoad(sb->admob().settings(), sb->admob().loadProblem(m_adUnitId));
    m_loading = true;
    if (!d.answered) {
        return;
    }
    sb->post(sb->admob().settings(), [self = shared_from_this(), d] {
        self->m_loading = false;
        if (self->m_destroyed) {
            return;
        }
        if (d.filled) {
            self->m_loaded = true;
            reportAdMob("interstitial", "loaded");
            self->onAdLoaded.raise();
        } else {
            reportAdMob("interstitial", "failed", d.error);
            self->onAdFailedToLoad.raise(d.error);
        }
    });
}

// Returns false when the ad cannot be shown, but checkCall() can still throw, so callers need to
// handle both.
bool AdMobInterstitial::show() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return false;
    }
    sb->admob().checkCall("show");
    AdOverlay* overlay = sb->overlay();
    if (!m_loaded || m_destroyed || !overlay) {
        return false;
    }
    FullScreenAd ad;
    ad.network = SandboxAdMob::kName;
    ad.kind = "interstitial";
    // The overlay keeps a shown interstitial alive until its close is reported.
    ad.onClosed = [self = shared_from_this()](bool) {
        reportAdMob("interstitial", "closed");
        self->onAdClosed.raise();
    };
    // A refusal leaves m_loaded set, so the same ad can be shown later without another load.
    if (!overlay->showFullScreen(std::move(ad))) {
        reportAdMob("interstitial", "failed", "another ad is on screen");
        return false;
    }
    m_loaded = false;
    reportAdMob("interstitial", "shown");
    onAdOpening.raise();
    return true;
}

// Doesn't take down an ad that is already on screen; its close is still reported and raised. An
// answer still under way is dropped by the check in loadAd().
void AdMobInterstitial::destroy() {
    m_destroyed = true;
    m_loaded = false;
}

// ---------------------------------------------------------------------------------------------
// Rewarded video

void AdMobRewardedVideo::loadAd(const std::string& adUnitId) {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->admob().checkCall("loadAd");
    // Unlike an interstitial, a video that is loaded and not yet shown blocks a new request.
    if (m_loading || m_loaded) {
        return;
    }
    reportAdMob("rewardedVideo", "requested", adUnitId);
    AdLoadDecision d = sb->decideLoad(sb->admob().settings(), sb->admob().loadProblem(adUnitId));
    m_loading = true;
    if (!d.answered) {
        return;
    }
    // This object isn't held by a shared_ptr, so the answer captures a plain pointer. The sandbox
    // owns the network, which owns this object, so a failed lock means the pointer must not be
    // touched.
    sb->post(sb->admob().settings(), [this, weak = m_sandbox, d] {
        if (!weak.lock()) {
            return;
        }
        m_loading = false;
        if (d.filled) {
            m_loaded = true;
            reportAdMob("rewardedVideo", "loaded");
            onAdLoaded.raise();
        } else {
            reportAdMob("rewardedVideo", "failed", d.error);
            onAdFailedToLoad.raise(d.error);
        }
    });
}

bool AdMobRewardedVideo::show() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return false;
    }
    sb->admob().checkCall("show");
    AdOverlay* overlay = sb->overlay();
    if (!m_loaded || !overlay) {
        return false;
    }
    FullScreenAd ad;
    ad.network = SandboxAdMob::kName;
    ad.kind = "rewardedVideo";
    ad.videoSeconds = sb->admob().settings().videoSeconds;
    ad.skippable = true;
    // The rewarded-video object lives as long as the network, which outlives the overlay's callbacks.
    ad.onFinished = [this] {
        reportAdMob("rewardedVideo", "rewarded");
        // Type and amount are read when the video finishes, not when it is shown, so a change made
        // meanwhile counts. With the defaults, handlers get "coins" and 10.0.
        onAdRewarded.raise(rewardType, static_cast<double>(rewardAmount));
    };
    ad.onClosed = [this](bool) {
        reportAdMob("rewardedVideo", "closed");
        onAdClosed.raise();
    };
    if (!overlay->showFullScreen(std::move(ad))) {
        reportAdMob("rewardedVideo", "failed", "another ad is on screen");
        return false;
    }
    // Cleared before the events, so a handler of onAdOpening can already request the next video;
    // loadAd() would otherwise return early.
    m_loaded = false;
    reportAdMob("rewardedVideo", "shown");
    onAdOpening.raise();
    onAdStarted.raise();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The network

SandboxAdMob::SandboxAdMob(AdSandbox& sandbox) : m_sandbox(sandbox) {}

const AdNetworkSettings& SandboxAdMob::settings() const {
    return m_sandbox.settings().admob;
}

// Called at the start of each operation, before any state changes. In failure mode Random every
// call draws from the seeded source, so adding, removing or reordering these calls changes the
// later outcomes of a run with the same seed.
void SandboxAdMob::checkCall(const char* call) const {
    if (m_sandbox.failureNow(settings()) == AdFailureMode::Throw) {
        throw AdSdkError(std::string("AdMob ") + call + ": the client library failed");
    }
}

void SandboxAdMob::initialize(const std::string& applicationId) {
    checkCall("initialize");
    // Set even when the identifier is then refused, so loadProblem() can tell a missing
    // initialisation from a bad identifier. For example, "APP_ID" is a bare key name: the network
    // counts as initialised, yet each load fails with "Invalid application identifier".
    m_initialized = true;
    std::string why;
    m_appIdValid = settings().accepts(applicationId, &why);
    if (m_appIdValid) {
        reportAdMob("sdk", "initialized", applicationId);
    } else {
        logWarning("AdMob: application identifier refused ({}); every ad request will fail", why);
        reportAdMob("sdk", "failed", why);
    }
}

// Made on first use, because weak_from_this() gives an empty link until a shared_ptr owns the
// sandbox. Later calls return the same object, so its handlers and load state are shared by all
// callers.
AdMobRewardedVideo& SandboxAdMob::rewardedVideo() {
    if (!m_rewarded) {
        m_rewarded = std::make_unique<AdMobRewardedVideo>(m_sandbox.weak_from_this());
    }
    return *m_rewarded;
}

// The first problem found wins: initialisation, then the application identifier, then the ad unit.
// The text reaches onAdFailedToLoad handlers through decideLoad().
std::string SandboxAdMob::loadProblem(const std::string& adUnitId) const {
    if (!m_initialized) {
        return "AdMob is not initialised";
    }
    if (!m_appIdValid) {
        return "Invalid application identifier";
    }
    std::string why;
    if (!settings().accepts(adUnitId, &why)) {
        return "Invalid ad unit: " + why;
    }
    return "";
}

std::shared_ptr<AdMobBannerView> SandboxAdMob::createBannerView(const std::string& adUnitId, AdMobSize size,
                                                                AdMobPosition position) {
    checkCall("createBannerView");
    return std::make_shared<AdMobBannerView>(m_sandbox.weak_from_this(), adUnitId, size, position);
}

std::shared_ptr<AdMobAdLoader> SandboxAdMob::createAdLoader(const std::string& adUnitId,
                                                            const std::vector<std::string>& templateIds) {
    checkCall("createAdLoader");
    return std::make_shared<AdMobAdLoader>(m_sandbox.weak_from_this(), adUnitId, templateIds);
}

std::shared_ptr<AdMobInterstitial> SandboxAdMob::createInterstitial(const std::string& adUnitId) {
    checkCall("createInterstitial");
    return std::make_shared<AdMobInterstitial>(m_sandbox.weak_from_this(), adUnitId);
}

} // namespace eng
