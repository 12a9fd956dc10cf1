#pragma once
#include "engine/ads/sandbox_native_ads.h"
#include "engine/core/registry.h"
#include "engine/render/render_assets.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace game {

/// The native-ad demonstration: loads one AdMob custom native template ad and paints it once onto
/// the scene, its two images on the billboards "Billboard1" .. "Billboard6" and its main text on the
/// object "Ground"; a failed load leaves "Ad failed to load" under the first two billboards and is
/// not retried.
class AdsController : public eng::Component {
public:
    /// The demonstration's ad unit, template and application identifiers; empty ones take the
    /// edition's (ads/nativeDemo/adUnitId, templateId, applicationId).
    std::string AdUnitId;
    std::string TemplateId;
    std::string ApplicationId;
    eng::MaterialRef GroundTextMaterial;
    eng::MaterialRef ErrorTextMaterial;
    eng::FontRef TextFont;
    /// A loaded ad waits to be painted.
    bool nativeAdLoaded = false;
    std::shared_ptr<eng::AdMobCustomNativeTemplateAd> nativeAd;
    eng::ObjectRef errorMessage1;
    eng::ObjectRef errorMessage2;

    void onStart() override;
    void onUpdate() override;

    void HandleCustomNativeAdLoaded(eng::AdMobNativeAdPtr ad);
    void HandleNativeAdFailedToLoad(const std::string& message);

    static void describe(eng::TypeBuilder<AdsController>& t);

private:
    void RequestNativeAd();
    eng::GameObject* CreateErrorTextOnGameObject(const std::string& errorText, eng::GameObject* parentObject,
                                                 glm::vec3 offset);
    void paint();
    std::shared_ptr<eng::AdMobAdLoader> m_loader;
};

} // namespace game
