#pragma once
#include "engine/ads/ad_sandbox.h"
#include "engine/ads/sandbox_native_ads.h"

#include <memory>
#include <string>

namespace eng {

/// Banner sizes of the AdMob-style network (frames in overlay reference pixels).
enum class AdMobSize { Banner, SmartBanner, MediumRectangle };
/// Where an AdMob-style banner view sits on the screen.
enum class AdMobPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

/// A banner view: load it, then show and hide it as often as needed. It is drawn while it is both
/// loaded and shown.
class AdMobBannerView : public std::enable_shared_from_this<AdMobBannerView> {
public:
    AdMobBannerView(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId, AdMobSize size,
                    AdMobPosition position);
    ~AdMobBannerView();
    /// Requests an ad (a plain request: no targeting, no extras).
    void loadAd();
    void show();
    void hide();
    void destroy();
    bool isLoaded() const { return m_loaded; }
    bool isShown() const { return m_shown; }
    bool isDestroyed() const { return m_destroyed; }
    bool isOnScreen() const { return m_panel != 0; }
    AdMobSize size() const { return m_size; }
    AdMobPosition position() const { return m_position; }

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;

private:
    void refresh();
    std::weak_ptr<AdSandbox> m_sandbox;
    std::string m_adUnitId;
    AdMobSize m_size;
    AdMobPosition m_position;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_shown = false;
    bool m_destroyed = false;
    int m_panel = 0;
};

/// A full-screen AdMob-style interstitial: load, then show once it has loaded.
class AdMobInterstitial : public std::enable_shared_from_this<AdMobInterstitial> {
public:
    AdMobInterstitial(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId);
    void loadAd();
    bool isLoaded() const { return m_loaded; }
    /// Shows a loaded ad; false when nothing is loaded or another full-screen ad is up.
    bool show();
    void destroy();
    bool isDestroyed() const { return m_destroyed; }
    const std::string& adUnitId() const { return m_adUnitId; }

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;
    AdEvent<> onAdOpening;
    AdEvent<> onAdClosed;

private:
    std::weak_ptr<AdSandbox> m_sandbox;
    std::string m_adUnitId;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_destroyed = false;
};

/// The one rewarded-video object of the network. A shown video counts down; watched to its end it
/// raises rewarded, closed early it pays nothing.
class AdMobRewardedVideo {
public:
    explicit AdMobRewardedVideo(std::weak_ptr<AdSandbox> sandbox) : m_sandbox(std::move(sandbox)) {}
    void loadAd(const std::string& adUnitId);
    bool isLoaded() const { return m_loaded; }
    /// Shows the loaded video; false when nothing is loaded or another full-screen ad is up.
    bool show();

    /// Amount and type the network reports with a reward.
    int rewardAmount = 10;
    std::string rewardType = "coins";

    AdEvent<> onAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;
    AdEvent<> onAdOpening;
    AdEvent<> onAdStarted;
    AdEvent<const std::string&, double> onAdRewarded;
    AdEvent<> onAdClosed;
    AdEvent<> onAdLeavingApplication;

private:
    std::weak_ptr<AdSandbox> m_sandbox;
    bool m_loaded = false;
    bool m_loading = false;
};

/// The AdMob-style network: initialise with the application identifier, then make banner views and
/// interstitials; one rewarded-video object serves the whole program.
class SandboxAdMob {
public:
    static constexpr const char* kName = "AdMob";
    explicit SandboxAdMob(AdSandbox& sandbox);

    void initialize(const std::string& applicationId);
    bool initialized() const { return m_initialized; }
    /// False when the application identifier was refused: every load then fails.
    bool applicationIdValid() const { return m_appIdValid; }
    std::shared_ptr<AdMobBannerView> createBannerView(const std::string& adUnitId, AdMobSize size,
                                                      AdMobPosition position);
    std::shared_ptr<AdMobInterstitial> createInterstitial(const std::string& adUnitId);
    AdMobRewardedVideo& rewardedVideo();
    /// A loader of native ads for an ad unit that takes custom native template ads of these templates.
    std::shared_ptr<AdMobAdLoader> createAdLoader(const std::string& adUnitId,
                                                  const std::vector<std::string>& templateIds);

    const AdNetworkSettings& settings() const;
    /// Throws AdSdkError in failure mode Throw.
    void checkCall(const char* call) const;
    /// Why a load for this ad unit cannot fill ("" when it may): a refused identifier or an
    /// uninitialised network.
    std::string loadProblem(const std::string& adUnitId) const;

private:
    AdSandbox& m_sandbox;
    bool m_initialized = false;
    bool m_appIdValid = false;
    std::unique_ptr<AdMobRewardedVideo> m_rewarded;
};

} // namespace eng
