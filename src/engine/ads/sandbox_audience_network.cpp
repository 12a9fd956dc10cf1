/*
 * Simulates an Audience-Network-style ad library on top of the shared AdSandbox: the network
 * object makes banner or rectangle views and interstitials, which then load, show and raise events
 * themselves. A load takes the sandbox's decision at once but posts the answer, so the loaded or
 * failed event arrives later. The expected order is register, load, show, dispose; loading without
 * a registration hands a problem to the decision. Ads hold the sandbox weakly, and once it is gone
 * their loads do nothing and their shows return false.
 */
#include "engine/ads/sandbox_audience_network.h"

#include "engine/ads/ad_overlay.h"

namespace eng {

namespace {

void reportAn(const char* kind, const char* what, const std::string& detail = {}) {
    AdSandbox::report({SandboxAudienceNetwork::kName, kind, what, detail});
}

// An empty result means the request has no problem. Registration is tested first, so an
// unregistered ad with a refused placement reports just the missing registration.
std::string problemOf(const AdNetworkSettings& settings, const std::string& placementId, bool registered) {
    if (!registered) {
        return "the ad is not registered with an object";
    }
    std::string why;
    if (!settings.accepts(placementId, &why)) {
        return "Invalid placement: " + why;
    }
    return "";
}

} // namespace

// The width enumerators carry their size as their value, but the height ones can't be cast the
// same way: Rectangle250 is 320 units tall, so W300 with Rectangle250 gives 300 x 320.
glm::vec2 anFrameSize(AnAdWidth width, AnAdHeight height) {
    float w = static_cast<float>(static_cast<int>(width));
    return {w, height == AnAdHeight::Rectangle250 ? 320.0f : 50.0f};
}

// ---------------------------------------------------------------------------------------------
// Ad views

AnAdView::AnAdView(std::weak_ptr<AdSandbox> sandbox, std::string placementId, AnAdWidth width,
                   AnAdHeight height)
    : m_sandbox(std::move(sandbox)), m_placementId(std::move(placementId)), m_width(width), m_height(height) {
}

// Takes a box still on screen down with the view. checkCall is not used here because it can throw,
// and an exception leaving a destructor ends the program.
AnAdView::~AnAdView() {
    if (auto sb = m_sandbox.lock(); sb && m_panel) {
        if (AdOverlay* overlay = sb->overlay()) {
            overlay->hideBox(m_panel);
        }
    }
}

// The flag and the reference are kept apart on purpose of the load answer: m_isRegistered stays
// true after the object dies while m_registered turns false, which tells "never registered" from
// "object gone".
void AnAdView::registerWithObject(const GameObject& object) {
    if (auto sb = m_sandbox.lock()) {
        sb->audienceNetwork().checkCall("register");
    }
    m_registered = ObjectRef(&object);
    m_isRegistered = true;
}

void AnAdView::loadAd() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->audienceNetwork().checkCall("loadAd");
    // One request at a time: a second call while an answer is pending is ignored, not queued.
    if (m_disposed || m_loading) {
        return;
    }
    const char* kind = isRectangle() ? "rectangle" : "banner";
    reportAn(kind, "requested", m_placementId);
    const AdNetworkSettings& settings = sb->audienceNetwork().settings();
    AdLoadDecision d = sb->decideLoad(settings, problemOf(settings, m_placementId, m_isRegistered));
    m_loading = true;
    // With no answer coming, m_loading stays true, so later loadAd calls on this view return early
    // as well.
    if (!d.answered) {
        return;
    }
    // The callback owns a reference to the view, so the view outlives a caller that drops it while
    // the answer is pending. This needs a view held by a shared_ptr, as createAdView makes it.
    sb->post(settings, [self = shared_from_this(), d, kind] {
        // Cleared before any event is raised, so a handler may call loadAd again straight away. A
        // failed reload leaves m_loaded as an earlier load set it.
        self->m_loading = false;
        // Events go to the registered object's scripts; once that object is gone nobody listens.
        if (self->m_disposed || (self->m_isRegistered && !self->m_registered)) {
            return;
        }
        if (d.filled) {
            self->m_loaded = true;
            reportAn(kind, "loaded");
            self->onLoaded.raise();
        } else {
            reportAn(kind, "failed", d.error);
            self->onFailedToLoad.raise(d.error);
        }
    });
}

// Shared end of both show overloads. The anchor and offset are stored only once the view can be
// shown, so a refused call leaves the last position intact.
bool AnAdView::place(glm::vec2 anchor, glm::vec2 offset) {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return false;
    }
    sb->audienceNetwork().checkCall("show");
    AdOverlay* overlay = sb->overlay();
    if (!m_loaded || m_disposed || !overlay) {
        return false;
    }
    m_anchor = anchor;
    m_offset = offset;
    const char* kind = isRectangle() ? "rectangle" : "banner";
    // A view already on screen is moved in place, so showing it again logs no second impression.
    if (m_panel) {
        overlay->moveBox(m_panel, anchor, offset);
    } else {
        m_panel = overlay->showBox(SandboxAudienceNetwork::kName, kind, anchor, offset, frameSize());
        reportAn(kind, "shown");
        onImpressionLogged.raise();
    }
    return true;
}

bool AnAdView::show(AnAdPosition position) {
    switch (position) {
    case AnAdPosition::Top:
        return place({0.5f, 0.0f}, {0.0f, 0.0f});
    case AnAdPosition::Bottom:
        return place({0.5f, 1.0f}, {0.0f, 0.0f});
    // Custom reuses the last stored position: after show(10, 20) it returns to anchor (0, 0) with
    // offset (10, 20), and a view never shown lands at the top-left corner.
    case AnAdPosition::Custom:
        return place(m_anchor, m_offset);
    }
    return false;
}

bool AnAdView::show(float x, float y) {
    return place({0.0f, 0.0f}, {x, y});
}

bool AnAdView::isValid() const {
    return m_loaded && !m_disposed && static_cast<bool>(m_registered);
}

// If checkCall throws, nothing has changed and the view is still usable. Repeated calls raise the
// dispose count, but the box is hidden and reported once because m_panel is reset to 0.
void AnAdView::dispose() {
    auto sb = m_sandbox.lock();
    if (sb) {
        sb->audienceNetwork().checkCall("dispose");
    }
    m_disposed = true;
    m_loaded = false;
    ++m_disposeCount;
    if (m_panel) {
        if (AdOverlay* overlay = sb ? sb->overlay() : nullptr) {
            overlay->hideBox(m_panel);
        }
        m_panel = 0;
        reportAn(isRectangle() ? "rectangle" : "banner", "hidden");
    }
}

// ---------------------------------------------------------------------------------------------
// Interstitials

AnInterstitial::AnInterstitial(std::weak_ptr<AdSandbox> sandbox, std::string placementId)
    : m_sandbox(std::move(sandbox)), m_placementId(std::move(placementId)) {}

void AnInterstitial::registerWithObject(const GameObject& object) {
    if (auto sb = m_sandbox.lock()) {
        sb->audienceNetwork().checkCall("register");
    }
    m_registered = ObjectRef(&object);
    m_isRegistered = true;
}

void AnInterstitial::loadAd() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return;
    }
    sb->audienceNetwork().checkCall("loadAd");
    if (m_disposed || m_loading) {
        return;
    }
    // Counts the requests that go through, not the calls ignored above.
    ++m_loadCount;
    reportAn("interstitial", "requested", m_placementId);
    const AdNetworkSettings& settings = sb->audienceNetwork().settings();
    AdLoadDecision d = sb->decideLoad(settings, problemOf(settings, m_placementId, m_isRegistered));
    m_loading = true;
    if (!d.answered) {
        return;
    }
    // Follows the same rules as the ad view's answer: the pending flag drops first, then a
    // disposed ad or one whose object is gone stays silent.
    sb->post(settings, [self = shared_from_this(), d] {
        self->m_loading = false;
        if (self->m_disposed || (self->m_isRegistered && !self->m_registered)) {
            return;
        }
        if (d.filled) {
            self->m_loaded = true;
            reportAn("interstitial", "loaded");
            self->onLoaded.raise();
        } else {
            reportAn("interstitial", "failed", d.error);
            self->onFailedToLoad.raise(d.error);
        }
    });
}

bool AnInterstitial::show() {
    auto sb = m_sandbox.lock();
    if (!sb) {
        return false;
    }
    sb->audienceNetwork().checkCall("show");
    AdOverlay* overlay = sb->overlay();
    if (!m_loaded || m_disposed || !overlay) {
        return false;
    }
    FullScreenAd ad;
    ad.network = SandboxAudienceNetwork::kName;
    ad.kind = "interstitial";
    // The overlay's callback keeps the interstitial alive while it is on screen. Disposing it
    // meanwhile suppresses the close event but does not take the ad down.
    ad.onClosed = [self = shared_from_this()](bool) {
        if (!self->m_disposed) {
            reportAn("interstitial", "closed");
            self->onClosed.raise();
        }
    };
    // A refusal leaves m_loaded set, so the same ad can be shown later without another load.
    if (!overlay->showFullScreen(std::move(ad))) {
        reportAn("interstitial", "failed", "another ad is on screen");
        return false;
    }
    // A load is good for one showing; the next show needs a new loadAd.
    m_loaded = false;
    reportAn("interstitial", "shown");
    onImpressionLogged.raise();
    return true;
}

bool AnInterstitial::isValid() const {
    return m_loaded && !m_disposed && static_cast<bool>(m_registered);
}

void AnInterstitial::dispose() {
    if (auto sb = m_sandbox.lock()) {
        sb->audienceNetwork().checkCall("dispose");
    }
    m_disposed = true;
    m_loaded = false;
}

// ---------------------------------------------------------------------------------------------

const AdNetworkSettings& SandboxAudienceNetwork::settings() const {
    return m_sandbox.settings().audienceNetwork;
}

// Does nothing unless the sandbox currently simulates a throwing library. Ad methods call it
// before changing their own state, so a simulated failure leaves the ad as it was.
void SandboxAudienceNetwork::checkCall(const char* call) const {
    if (m_sandbox.failureNow(settings()) == AdFailureMode::Throw) {
        throw AdSdkError(std::string("Audience Network ") + call + ": the client library failed");
    }
}

// The ad gets a weak handle, which is only usable when the sandbox itself is owned by a
// shared_ptr.
std::shared_ptr<AnAdView> SandboxAudienceNetwork::createAdView(const std::string& placementId,
                                                               AnAdWidth width, AnAdHeight height) {
    checkCall("createAdView");
    return std::make_shared<AnAdView>(m_sandbox.weak_from_this(), placementId, width, height);
}

std::shared_ptr<AnInterstitial> SandboxAudienceNetwork::createInterstitial(const std::string& placementId) {
    checkCall("createInterstitial");
    return std::make_shared<AnInterstitial>(m_sandbox.weak_from_this(), placementId);
}

} // namespace eng
