#pragma once
#include "engine/ads/ad_sandbox.h"
#include "engine/render/image.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

/// A loaded custom native template ad of the AdMob-style network: the named assets of one template,
/// images and texts, for the game to draw as it likes.
class AdMobCustomNativeTemplateAd {
public:
    AdMobCustomNativeTemplateAd(std::string templateId,
                                std::map<std::string, std::shared_ptr<const Image>> images,
                                std::map<std::string, std::string> texts);
    const std::string& customTemplateId() const { return m_templateId; }
    /// The names of every image and text asset, sorted.
    std::vector<std::string> availableAssetKeys() const;
    /// The image asset of a name, or null.
    std::shared_ptr<const Image> image(const std::string& key) const;
    /// The text asset of a name, or "" when there is none.
    std::string text(const std::string& key) const;
    /// Tells the network the ad was seen (reported once).
    void recordImpression();

private:
    std::string m_templateId;
    std::map<std::string, std::shared_ptr<const Image>> m_images;
    std::map<std::string, std::string> m_texts;
    bool m_impressionRecorded = false;
};

using AdMobNativeAdPtr = std::shared_ptr<AdMobCustomNativeTemplateAd>;

/// Loads native ads of an ad unit that may be custom native template ads of the listed templates.
/// A load that fills raises onCustomTemplateAdLoaded with an ad of the first template: the images
/// "Image1" and "Image2" (generated posters) and the text "MainText" (lines separated by "-");
/// otherwise onAdFailedToLoad with the network's reason. Loads fail like the network's other ad
/// kinds (refused identifiers, the failure mode, the fill rate), and also when no template is
/// listed or a template identifier is refused.
class AdMobAdLoader : public std::enable_shared_from_this<AdMobAdLoader> {
public:
    AdMobAdLoader(std::weak_ptr<AdSandbox> sandbox, std::string adUnitId,
                  std::vector<std::string> templateIds);
    /// Requests an ad (a plain request: no targeting, no extras).
    void loadAd();
    bool isLoading() const { return m_loading; }
    const std::string& adUnitId() const { return m_adUnitId; }

    AdEvent<AdMobNativeAdPtr> onCustomTemplateAdLoaded;
    AdEvent<const std::string&> onAdFailedToLoad;

private:
    std::string templateProblem() const;
    std::weak_ptr<AdSandbox> m_sandbox;
    std::string m_adUnitId;
    std::vector<std::string> m_templateIds;
    bool m_loading = false;
    int m_served = 0;
};

/// The poster a sandbox native ad shows as its image asset `variant` (1 or 2): 320 x 180 pixels.
std::shared_ptr<const Image> sandboxNativeAdImage(int variant, const std::string& templateId);

} // namespace eng
