/*
 * Keeps an interstitial loading or ready, and replaces it with a new one after a click, a close or
 * an activity that ended without closing. LoadInterstitial is the centre: it stops a waiting
 * retry, disposes the old ad, creates and subscribes a new one and starts its load. A failed load
 * keeps the same ad and tries it again later through reloadInterstitialLater. The isLoaded flag
 * decides whether ShowFBInterstitial shows the ad or starts a load.
 */
#include "game/ads/interstitial_ad_scene.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"

namespace game {

// Takes the ad as a weak pointer so that a waiting retry does not keep a replaced interstitial
// alive.
eng::Routine reloadInterstitialLater(InterstitialAdScene* self, double delaySeconds,
                                     std::weak_ptr<eng::AnInterstitial> ad) {
    co_await eng::waitUnscaled(delaySeconds);
    // Cleared as soon as the wait is over, so that later code does not try to stop a routine that
    // has already finished.
    self->m_retryRoutine = 0;
    auto a = ad.lock();
    // The retry is dropped when the ad is gone, has been replaced during the wait or has loaded in
    // the meantime.
    if (a && a == self->m_interstitial && !self->isLoaded) {
        adGuarded("Loging Flurry", [&] { a->loadAd(); });
    }
}

void InterstitialAdScene::onStart() {
    LoadInterstitial();
}

void InterstitialAdScene::LoadInterstitial() {
    adGuarded("Loging Flurry", [&] {
        if (m_retryRoutine) {
            stopRoutine(m_retryRoutine);
            m_retryRoutine = 0;
        }
        if (m_interstitial) {
            m_interstitial->dispose();
        }
        eng::AdSandbox& ads = eng::AdSandbox::of(engine());
        m_interstitial = ads.audienceNetwork().createInterstitial(
            placementId.empty() ? engine().configString("ads/placements/interstitial", "") : placementId);
        m_interstitial->registerWithObject(gameObject());
        eng::Ref<InterstitialAdScene> self(this);
        // The failure handler is stored inside the ad itself, so a shared pointer captured there
        // would form a cycle and the ad would never be freed.
        std::weak_ptr<eng::AnInterstitial> ad = m_interstitial;
        m_interstitial->onLoaded.add([self] {
            if (InterstitialAdScene* me = self.get()) {
                eng::logInfo("Interstitial ad loaded.");
                me->isLoaded = true;
                // From here until onClosed, a destroyed activity counts as one that ended without
                // closing.
                me->didClose = false;
                // The next failure starts again from the backoff's first delay.
                me->m_retry.reset();
                if (me->m_interstitial) {
                    me->m_interstitial->isValid();
                }
            }
        });
        m_interstitial->onFailedToLoad.add([self, ad](const std::string& error) {
            InterstitialAdScene* me = self.get();
            if (!me) {
                return;
            }
            eng::logInfo("Interstitial ad failed to load with error: {}", error);
            // A failure reported while an ad is loaded and not yet shown is logged but schedules
            // nothing.
            if (!me->isLoaded) {
                // Load the same interstitial again, after a growing pause rather than at once.
                double delay = me->m_retry.next();
                // A second failure during the wait replaces the earlier routine, so one retry at
                // most is pending.
                if (me->m_retryRoutine) {
                    me->stopRoutine(me->m_retryRoutine);
                }
                me->m_retryRoutine = me->startRoutine(reloadInterstitialLater(me, delay, ad));
            }
        });
        m_interstitial->onImpressionLogged.add([] { eng::logInfo("Interstitial ad logged impression."); });
        m_interstitial->onClicked.add([self] {
            eng::logInfo("Interstitial ad clicked.");
            if (InterstitialAdScene* me = self.get()) {
                // The load disposes the clicked ad before it creates the next.
                me->LoadInterstitial();
            }
        });
        m_interstitial->onClosed.add([self] {
            eng::logInfo("Interstitial ad did close.");
            if (InterstitialAdScene* me = self.get()) {
                // Set before anything else so that an activity-destroyed event following a normal
                // close returns early instead of loading a second time.
                me->didClose = true;
                adGuarded("Loging Flurry", [&] {
                    if (me->m_interstitial) {
                        me->m_interstitial->dispose();
                    }
                });
                me->LoadInterstitial();
            }
        });
        m_interstitial->onActivityDestroyed.add([self] {
            InterstitialAdScene* me = self.get();
            if (!me || me->didClose) {
                return;
            }
            eng::logInfo("Interstitial activity destroyed without being closed first.");
            eng::logInfo("Game should resume.");
            me->LoadInterstitial();
        });
        // Comes last, when all handlers are attached, so that none of the load's events is missed.
        m_interstitial->loadAd();
    });
}

void InterstitialAdScene::ShowFBInterstitial() {
    adGuarded("Loging Flurry", [&] {
        // A call made while a load is still running takes the else branch, which disposes that ad
        // and starts over. After a show the flag drops only once show has returned, so an
        // exception leaves the ad counted as loaded.
        if (isLoaded) {
            m_interstitial->show();
            isLoaded = false;
        } else {
            LoadInterstitial();
            eng::logInfo("HAHAHA");
        }
    });
}

void InterstitialAdScene::onDestroyed() {
    adGuarded("Loging Flurry", [&] {
        if (m_interstitial) {
            m_interstitial->dispose();
        }
    });
    // The logged name differs from the class name, which matters when searching the log.
    eng::logInfo("InterstitialAdTest was destroyed!");
}

void InterstitialAdScene::describe(eng::TypeBuilder<InterstitialAdScene>& t) {
    t.name("InterstitialAdScene");
    t.field("isLoaded", &InterstitialAdScene::isLoaded)
        .field("didClose", &InterstitialAdScene::didClose)
        .field("placementId", &InterstitialAdScene::placementId);
    t.op("LoadInterstitial", &InterstitialAdScene::LoadInterstitial)
        .op("ShowFBInterstitial", &InterstitialAdScene::ShowFBInterstitial);
}

} // namespace game
