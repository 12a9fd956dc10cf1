/*
 * Forwards a scene's ad calls to functions that a host may place in one shared manager. Each call
 * logs first, then fetches its delegate and runs it if it is set.
 */
#include "game/samples/ad_mob_wp8.h"

#include "engine/core/log.h"

namespace game::Assets::Plugins {

AdManagerWP8* AdManagerWP8::Instance = nullptr;

AdManagerWP8& AdManagerWP8::sharedManager() {
    if (!Instance) {
        // Built once, on the first call, and alive until the program ends, so the pointer kept in
        // Instance needs no delete.
        static AdManagerWP8 manager;
        Instance = &manager;
    }
    return *Instance;
}

} // namespace game::Assets::Plugins

namespace game {

using Assets::Plugins::AdManagerWP8;

std::string AdMobWP8::pubID;

void AdMobWP8::showAdMobInterstitial() {
    eng::logInfo("AdMobWP8: interstitial of publisher {}", pubID);
    // An unset std::function tests false; calling it would throw.
    if (auto show = AdManagerWP8::sharedManager().getShowInterstitialDelegate()) {
        show(pubID);
    }
}

void AdMobWP8::showBanner() {
    eng::logInfo("Show banner called ");
    if (auto show = AdManagerWP8::sharedManager().getBannerShowEventDelegate()) {
        show();
    }
}

void AdMobWP8::hideBanner() {
    eng::logInfo("Hide banner called ");
    if (auto hide = AdManagerWP8::sharedManager().getBannerHideEventDelegate()) {
        hide();
    }
}

void AdMobWP8::describe(eng::TypeBuilder<AdMobWP8>& t) {
    // pubID is static, so it is exposed through accessors, and setting it on one component changes
    // it for all.
    t.name("AdMobWP8").property("pubID", &AdMobWP8::publisherId, &AdMobWP8::setPublisherId);
    t.op("showAdMobInterstitial", &AdMobWP8::showAdMobInterstitial)
        .op("showBanner", &AdMobWP8::showBanner)
        .op("hideBanner", &AdMobWP8::hideBanner);
}

} // namespace game
