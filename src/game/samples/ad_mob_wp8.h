#pragma once
#include "engine/core/registry.h"

#include <functional>
#include <string>

namespace game::Assets::Plugins {

/// The Windows Phone host's side of the ad bridge: three calls a host may set. Nothing sets them
/// on this platform, so the calls through it only log.
class AdManagerWP8 {
public:
    using AdMobInterstitial = std::function<void(std::string)>;
    using BannerHide = std::function<void()>;
    using BannerShow = std::function<void()>;

    AdMobInterstitial initInterstitial;
    BannerHide hideBannerDel;
    BannerShow showBannerDel;

    /// The shared instance, made on first use.
    static AdManagerWP8& sharedManager();
    AdMobInterstitial getShowInterstitialDelegate() const { return initInterstitial; }
    BannerHide getBannerHideEventDelegate() const { return hideBannerDel; }
    BannerShow getBannerShowEventDelegate() const { return showBannerDel; }

private:
    static AdManagerWP8* Instance;
};

} // namespace game::Assets::Plugins

namespace game {

/// The Windows Phone ad calls of a scene, passed to AdManagerWP8's delegates when a host set them.
class AdMobWP8 : public eng::Component {
public:
    /// The publisher identifier the interstitial call names.
    static std::string pubID;

    void showAdMobInterstitial();
    void showBanner();
    void hideBanner();

    static void describe(eng::TypeBuilder<AdMobWP8>& t);

private:
    std::string publisherId() const { return pubID; }
    void setPublisherId(std::string id) { pubID = std::move(id); }
};

} // namespace game
