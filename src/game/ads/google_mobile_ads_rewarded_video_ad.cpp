/*
 * Connects a scene button to the shared AdMob rewarded video and pays coins when the network
 * reports a reward. Starting the component takes the identifier from the settings, subscribes
 * seven handlers and requests a first video; each reward pays and requests the next. The raw video
 * pointer comes from the ad sandbox, so later uses first check that m_sandbox has not expired. On
 * destruction detach removes the handlers, relying on their ids being stored in subscription
 * order.
 */
#include "game/ads/google_mobile_ads_rewarded_video_ad.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/ads/ad_initializer.h"
#include "game/ads/ad_support.h"
#include "game/ads/zorv_settings.h"
#include "game/daily/total_earned_coins.h"

namespace game {

// Overwrites whatever identifier the component carried, including one set through the registered
// field, so the settings decide which unit is requested.
void GoogleMobileAdsRewardedVideoAd::InitializeIds() {
    adUnitIdRewardedVideo = ZorvSettings::getAD_UNIT_ID_REWARDED_VIDEO_ANDROID();
}

void GoogleMobileAdsRewardedVideoAd::onStart() {
    InitializeIds();
    eng::AdSandbox& ads = eng::AdSandbox::of(engine());
    // A weak pointer does not keep the sandbox alive; it only tells later calls whether
    // rewardBasedVideo may still be followed.
    m_sandbox = ads.weak_from_this();
    rewardBasedVideo = &ads.admob().rewardedVideo();
    eng::Ref<GoogleMobileAdsRewardedVideoAd> self(this);
    // Turns a member function into a handler that takes whatever arguments its event passes:
    // onAdRewarded hands on a type and an amount, onAdLoaded nothing. The Ref is tested on each
    // call, so an event that comes after destruction is ignored.
    auto call = [self](auto method) {
        return [self, method](auto&&... args) {
            if (GoogleMobileAdsRewardedVideoAd* me = self.get()) {
                (me->*method)(args...);
            }
        };
    };
    eng::AdMobRewardedVideo& v = *rewardBasedVideo;
    // The braced list is evaluated left to right, so index 0 belongs to onAdLoaded and index 6 to
    // onAdLeavingApplication. A new event needs an entry here, a matching remove in detach and a
    // new count in its size check.
    m_handlerIds = {
        v.onAdLoaded.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoLoaded)),
        v.onAdFailedToLoad.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoFailedToLoad)),
        v.onAdOpening.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoOpened)),
        v.onAdStarted.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoStarted)),
        v.onAdRewarded.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoRewarded)),
        v.onAdClosed.add(call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoClosed)),
        v.onAdLeavingApplication.add(
            call(&GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoLeftApplication)),
    };
    adGuarded("Exception Hiding AdmobRewardedVideo", [&] { RequestRewardedVideo(); });
}

void GoogleMobileAdsRewardedVideoAd::detach() {
    // Any count other than seven means the handlers were never attached or are already removed,
    // which makes a second call harmless. With the sandbox expired the pointer must not be
    // followed, so only the id list is dropped.
    if (m_handlerIds.size() != 7 || m_sandbox.expired() || !rewardBasedVideo) {
        m_handlerIds.clear();
        return;
    }
    eng::AdMobRewardedVideo& v = *rewardBasedVideo;
    v.onAdLoaded.remove(m_handlerIds[0]);
    v.onAdFailedToLoad.remove(m_handlerIds[1]);
    v.onAdOpening.remove(m_handlerIds[2]);
    v.onAdStarted.remove(m_handlerIds[3]);
    v.onAdRewarded.remove(m_handlerIds[4]);
    v.onAdClosed.remove(m_handlerIds[5]);
    v.onAdLeavingApplication.remove(m_handlerIds[6]);
    m_handlerIds.clear();
}

void GoogleMobileAdsRewardedVideoAd::onDestroyed() {
    // Has to run before the pointer is cleared, because detach reaches the events through it.
    detach();
    rewardBasedVideo = nullptr;
}

// Does nothing before the component has started or once the sandbox is gone.
void GoogleMobileAdsRewardedVideoAd::RequestRewardedVideo() {
    if (rewardBasedVideo && !m_sandbox.expired()) {
        rewardBasedVideo->loadAd(adUnitIdRewardedVideo);
    }
}

void GoogleMobileAdsRewardedVideoAd::RewardedVideoCalling() {
    adGuarded("Exception Hiding AdmobRewardedVideo", [&] {
        // A loaded video is shown and the call ends there; the next one is requested by the reward
        // handler, not here.
        if (rewardBasedVideo && !m_sandbox.expired() && rewardBasedVideo->isLoaded()) {
            rewardBasedVideo->show();
            return;
        }
        AdInitializer::ShowVideoAdIncentivized();
        RequestRewardedVideo();
        eng::logInfo("Reward based video ad is not ready yet");
        RequestRewardedVideo();
    });
}

void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoLoaded() {
    eng::logInfo("HandleRewardBasedVideoLoaded event received");
}

// A failure is only logged. No timer retries it; RewardedVideoCalling requests again when the
// player next asks and nothing is loaded.
void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    eng::logInfo("HandleRewardBasedVideoFailedToLoad event received with message: {}", message);
}

void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoOpened() {
    eng::logInfo("HandleRewardBasedVideoOpened event received");
}

void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoStarted() {
    eng::logInfo("HandleRewardBasedVideoStarted event received");
}

// The reported type and amount are only logged and the payout is fixed: a report of 10 still adds
// kRewardCoins, 1000. Paying comes before the new request, so trouble with loading cannot cost the
// player the coins.
void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoRewarded(const std::string& type, double amount) {
    eng::logInfo("HandleRewardBasedVideoRewarded event received for {} {}", amount, type);
    TotalEarnedCoins::CoinsRewardedAfterAd(kRewardCoins);
    adGuarded("Exception Hiding AdmobRewardedVideo", [&] { RequestRewardedVideo(); });
}

void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoClosed() {
    eng::logInfo("HandleRewardBasedVideoClosed event received");
}

void GoogleMobileAdsRewardedVideoAd::HandleRewardBasedVideoLeftApplication() {
    eng::logInfo("HandleRewardBasedVideoLeftApplication event received");
}

void GoogleMobileAdsRewardedVideoAd::describe(eng::TypeBuilder<GoogleMobileAdsRewardedVideoAd>& t) {
    t.name("GoogleMobileAdsRewardedVideoAd")
        .field("adUnitIdRewardedVideo", &GoogleMobileAdsRewardedVideoAd::adUnitIdRewardedVideo);
    t.op("RewardedVideoCalling", &GoogleMobileAdsRewardedVideoAd::RewardedVideoCalling);
}

} // namespace game
