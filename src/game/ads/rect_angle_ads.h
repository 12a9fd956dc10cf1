#pragma once
#include "game/ads/an_view_script.h"

namespace game {

/// The Audience Network rectangle (300 x 320) that the ad mediator shows and hides.
class RectAngleAds : public AnViewScript {
public:
    /// Disposes any view, then creates, loads and (once loaded) shows a rectangle at x 0, y 100.
    void LoadFB_RectAngleAd();
    /// Disposes the current view, if any (again if it was disposed already).
    void HideFB_RectAngleAd();
    eng::AnAdView* adViewRectAngle() const { return m_view.get(); }

    void onDestroyed() override;
    static void describe(eng::TypeBuilder<RectAngleAds>& t);
};

/// The Audience Network banner (250 x 50), shown at the top once loaded.
class AdViewScene : public AnViewScript {
public:
    void LoadBanner();
    void HideFBBannerView();
    eng::AnAdView* adView() const { return m_view.get(); }

    void onDestroyed() override;
    static void describe(eng::TypeBuilder<AdViewScene>& t);
};

} // namespace game
