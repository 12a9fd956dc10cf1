/*
 * Loads, places and disposes the Audience Network rectangle and banner, two scripts with one
 * pattern on top of AnViewScript: cancel the waiting retry, dispose the old view, create and
 * subscribe a new one, then load it. Success resets the backoff and places the view; failure
 * schedules a retry that returns through a reload function. The rectangle is hidden as soon as it
 * fails, while a failed banner view stays until the retried load disposes it.
 */
#include "game/ads/rect_angle_ads.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"

namespace game {

namespace {
// The cast is unchecked and holds because only RectAngleAds passes this function to scheduleRetry;
// reloadBanner depends on AdViewScene in the same way.
void reloadRectangle(AnViewScript& s) {
    static_cast<RectAngleAds&>(s).LoadFB_RectAngleAd();
}
void reloadBanner(AnViewScript& s) {
    static_cast<AdViewScene&>(s).LoadBanner();
}
} // namespace

void RectAngleAds::LoadFB_RectAngleAd() {
    adGuarded("Loging Flurry", [&] {
        // Keeps a load started by hand from being followed by another that an earlier failure had
        // scheduled.
        cancelRetry();
        disposeView();
        eng::AdSandbox& ads = eng::AdSandbox::of(engine());
        m_view = ads.audienceNetwork().createAdView(placementFor("rectangle"), eng::AnAdWidth::W300,
                                                    eng::AnAdHeight::Rectangle250);
        m_view->registerWithObject(gameObject());
        // A new rectangle begins at Custom wherever the old one stood, so the next ChangePosition
        // moves it to Top.
        currentAdViewPosition = eng::AnAdPosition::Custom;
        // When the orientation differs from the remembered one, this places the new view before it
        // has loaded. The remembered value starts as Unknown, so a first load normally takes this
        // path.
        orientationCheck();
        eng::Ref<RectAngleAds> self(this);
        // The loaded handler lives inside the view, so it holds the view weakly to avoid a cycle
        // that would keep it alive.
        std::weak_ptr<eng::AnAdView> view = m_view;
        m_view->onLoaded.add([self, view] {
            RectAngleAds* me = self.get();
            auto v = view.lock();
            if (!me || !v) {
                return;
            }
            me->m_retry.reset();
            // Recorded here so that the next orientation check does not place the view again
            // without a turn.
            me->currentScreenOrientation = me->engine().app().orientation();
            adGuarded("Loging Flurry", [&] {
                // Uses the view the event came from rather than m_view, which may already hold a
                // newer one.
                v->show(0.0f, 100.0f);
                v->isValid();
            });
        });
        m_view->onFailedToLoad.add([self](const std::string&) {
            if (RectAngleAds* me = self.get()) {
                // Hiding must come before scheduling: HideFB_RectAngleAd calls cancelRetry and
                // would otherwise stop the retry just set up.
                me->HideFB_RectAngleAd();
                me->scheduleRetry(reloadRectangle);
            }
        });
        engine().app().stopActivityIndicator();
        m_view->loadAd();
    });
}

// Cancels the retry as well, so that a hidden rectangle does not reappear when a wait runs out.
void RectAngleAds::HideFB_RectAngleAd() {
    adGuarded("Loging Flurry", [&] {
        cancelRetry();
        disposeView();
    });
}

void RectAngleAds::onDestroyed() {
    adGuarded("Loging Flurry", [&] { disposeView(); });
    eng::logInfo("AdViewTest was destroyed!");
}

// The shared fields and operations are registered for each derived type, since AnViewScript has no
// describe of its own.
void RectAngleAds::describe(eng::TypeBuilder<RectAngleAds>& t) {
    t.name("RectAngleAds");
    t.field("currentAdViewPosition", &RectAngleAds::currentAdViewPosition)
        .field("currentScreenOrientation", &RectAngleAds::currentScreenOrientation)
        .field("placementId", &RectAngleAds::placementId);
    t.op("LoadFB_RectAngleAd", &RectAngleAds::LoadFB_RectAngleAd)
        .op("HideFB_RectAngleAd", &RectAngleAds::HideFB_RectAngleAd)
        .op("ChangePosition", &RectAngleAds::ChangePosition)
        .op("NextScene", &RectAngleAds::NextScene);
}

void AdViewScene::LoadBanner() {
    adGuarded("Loging Flurry", [&] {
        cancelRetry();
        disposeView();
        eng::AdSandbox& ads = eng::AdSandbox::of(engine());
        m_view = ads.audienceNetwork().createAdView(placementFor("banner"), eng::AnAdWidth::W250,
                                                    eng::AnAdHeight::Banner50);
        m_view->registerWithObject(gameObject());
        eng::Ref<AdViewScene> self(this);
        m_view->onLoaded.add([self] {
            if (AdViewScene* me = self.get()) {
                me->m_retry.reset();
                me->currentScreenOrientation = me->engine().app().orientation();
                // Places whichever view is current and also records Top, so the next
                // ChangePosition goes to Bottom.
                me->SetAdViewPosition(eng::AnAdPosition::Top);
            }
        });
        m_view->onFailedToLoad.add([self](const std::string&) {
            if (AdViewScene* me = self.get()) {
                // No hiding is needed first, because LoadBanner disposes the failed view when the
                // retry runs.
                me->scheduleRetry(reloadBanner);
            }
        });
        engine().app().stopActivityIndicator();
        m_view->loadAd();
    });
}

void AdViewScene::HideFBBannerView() {
    adGuarded("Loging Flurry", [&] {
        cancelRetry();
        disposeView();
    });
}

void AdViewScene::onDestroyed() {
    adGuarded("Loging Flurry", [&] { disposeView(); });
    // The rectangle script logs the same text, so this line alone does not tell which of the two
    // was destroyed.
    eng::logInfo("AdViewTest was destroyed!");
}

void AdViewScene::describe(eng::TypeBuilder<AdViewScene>& t) {
    t.name("AdViewScene");
    t.field("currentAdViewPosition", &AdViewScene::currentAdViewPosition)
        .field("currentScreenOrientation", &AdViewScene::currentScreenOrientation)
        .field("placementId", &AdViewScene::placementId);
    t.op("LoadBanner", &AdViewScene::LoadBanner)
        .op("HideFBBannerView", &AdViewScene::HideFBBannerView)
        .op("ChangePosition", &AdViewScene::ChangePosition)
        .op("NextScene", &AdViewScene::NextScene);
}

} // namespace game
