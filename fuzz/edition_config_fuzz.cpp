// The edition settings (--config, default assets/config/edition.json): read as the program reads
// them and looked up by every setting the engine and the game ask for.
#include "fuzz_support.h"

#include "engine/ads/ad_sandbox.h"
#include "engine/core/engine.h"
#include "engine/platform/web_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    static eng::Engine engine(fuzz::registry(), 1);
    std::optional<nlohmann::json> config = fuzz::parseJson(data, size);
    if (!config || !config->is_object()) {
        return 0; // the program uses its defaults for anything but an object
    }
    engine.setConfig(*config);
    const eng::AdSandboxSettings settings = eng::AdSandbox::configuredSettings(engine);
    for (const eng::AdNetworkSettings* n : {&settings.admob, &settings.audienceNetwork, &settings.videoAds}) {
        std::string why;
        n->accepts("ca-app-pub-7306583429170412/1593827460", &why);
        n->accepts("AD_UNIT_ID_ANDROID", &why);
    }
    engine.configBool("platform/android", false);
    eng::WebRequests::optionsFromConfig(engine.config().value("web", nlohmann::json()));
    eng::checkWebAddress(engine.configString("timeSource/url", ""), false);
    for (const char* path :
         {"store/host", "store/packageId", "store/developerName", "ads/placements/rectangle",
          "ads/placements/banner", "ads/placements/interstitial", "ads/links/moreAppsFirst",
          "ads/links/moreAppsSecond", "ads/links/appDetails", "ads/links/facebook", "ads/links/twitter",
          "ads/links/privacyPolicy", "timeSource/url", "web/maxRedirects", "", "/", "store//host"}) {
        engine.configString(path, "");
        engine.configNumber(path, 0.0);
        engine.configBool(path, false);
    }
    return 0;
}
