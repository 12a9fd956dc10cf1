#pragma once
#include "engine/ads/ad_sandbox.h"
#include "engine/core/game_object.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace eng {

/// Width classes of the Audience-Network-style views.
enum class AnAdWidth { W250 = 250, W300 = 300 };
/// Height classes: the banner class (50) and the rectangle class (named for 250).
enum class AnAdHeight { Banner50 = 50, Rectangle250 = 250 };
/// Named positions of a view; Custom means "at coordinates".
enum class AnAdPosition { Custom = 0, Top = 1, Bottom = 2 };

/// Frame of a size class in the network's screen units: 250 x 50 for a banner of width class 250,
/// 300 x 320 for a rectangle of width class 300.
glm::vec2 anFrameSize(AnAdWidth width, AnAdHeight height);

/// An ad view (banner or rectangle). Register it with the object whose scripts handle its events;
/// events of a view whose object is gone are dropped. Load, then show at a named position or at
/// coordinates (from the top-left of the screen); dispose removes it from the screen.
class AnAdView : public std::enable_shared_from_this<AnAdView> {
public:
    AnAdView(std::weak_ptr<AdSandbox> sandbox, std::string placementId, AnAdWidth width, AnAdHeight height);
    ~AnAdView();
    void registerWithObject(const GameObject& object);
    void loadAd();
    /// Shows a loaded view; false when nothing is loaded or the view is disposed.
    bool show(AnAdPosition position);
    bool show(float x, float y);
    /// Loaded, not disposed, and its registered object alive.
    bool isValid() const;
    void dispose();
    bool isDisposed() const { return m_disposed; }
    bool isOnScreen() const { return m_panel != 0; }
    /// Where the view was last shown: a point of the screen and the offset from it (see
    /// AdOverlay::showBox); a view shown at coordinates has anchor (0, 0) and offset (x, y).
    glm::vec2 anchor() const { return m_anchor; }
    glm::vec2 offset() const { return m_offset; }
    glm::vec2 frameSize() const { return anFrameSize(m_width, m_height); }
    bool isRectangle() const { return m_height == AnAdHeight::Rectangle250; }
    int disposeCount() const { return m_disposeCount; }

    AdEvent<> onLoaded;
    AdEvent<const std::string&> onFailedToLoad;
    AdEvent<> onImpressionLogged;
    AdEvent<> onClicked;

private:
    bool place(glm::vec2 anchor, glm::vec2 offset);
    std::weak_ptr<AdSandbox> m_sandbox;
    std::string m_placementId;
    AnAdWidth m_width;
    AnAdHeight m_height;
    ObjectRef m_registered;
    bool m_isRegistered = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_disposed = false;
    int m_disposeCount = 0;
    int m_panel = 0;
    glm::vec2 m_anchor{0.0f};
    glm::vec2 m_offset{0.0f};
};

/// A full-screen Audience-Network-style interstitial. The same object may be loaded again after a
/// failure.
class AnInterstitial : public std::enable_shared_from_this<AnInterstitial> {
public:
    AnInterstitial(std::weak_ptr<AdSandbox> sandbox, std::string placementId);
    void registerWithObject(const GameObject& object);
    void loadAd();
    /// Shows a loaded ad; false when nothing is loaded or another full-screen ad is up.
    bool show();
    bool isValid() const;
    void dispose();
    bool isDisposed() const { return m_disposed; }
    bool isLoaded() const { return m_loaded; }
    int loadCount() const { return m_loadCount; }

    AdEvent<> onLoaded;
    AdEvent<const std::string&> onFailedToLoad;
    AdEvent<> onImpressionLogged;
    AdEvent<> onClicked;
    AdEvent<> onClosed;
    /// The ad's screen went away without a close (the activity was torn down).
    AdEvent<> onActivityDestroyed;

private:
    std::weak_ptr<AdSandbox> m_sandbox;
    std::string m_placementId;
    ObjectRef m_registered;
    bool m_isRegistered = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_disposed = false;
    int m_loadCount = 0;
};

/// The Audience-Network-style network: makes views and interstitials for placements.
class SandboxAudienceNetwork {
public:
    static constexpr const char* kName = "AudienceNetwork";
    explicit SandboxAudienceNetwork(AdSandbox& sandbox) : m_sandbox(sandbox) {}

    std::shared_ptr<AnAdView> createAdView(const std::string& placementId, AnAdWidth width,
                                           AnAdHeight height);
    std::shared_ptr<AnInterstitial> createInterstitial(const std::string& placementId);

    const AdNetworkSettings& settings() const;
    void checkCall(const char* call) const;

private:
    AdSandbox& m_sandbox;
};

} // namespace eng
