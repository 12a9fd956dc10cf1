#pragma once
#include "engine/ads/ad_sandbox.h"

#include <functional>
#include <map>
#include <string>

namespace eng {

/// How a shown video ended.
enum class VideoShowResult { Finished = 0, Skipped = 1, Failed = 2 };

/// The video-ad network: initialise with the game identifier; it then fills its placements
/// ("video", the default, and "rewardedVideo") in the background. A placement that is not ready is
/// asked to fill again when it is next checked. show() plays the placement's video and reports how
/// it ended.
class SandboxVideoAds {
public:
    static constexpr const char* kName = "VideoAds";
    static constexpr const char* kDefaultPlacement = "video";
    static constexpr const char* kRewardedPlacement = "rewardedVideo";
    using ResultHandler = std::function<void(VideoShowResult)>;

    explicit SandboxVideoAds(AdSandbox& sandbox) : m_sandbox(sandbox) {}

    void initialize(const std::string& gameId, bool testMode);
    bool isInitialized() const { return m_initialized; }
    bool testMode() const { return m_testMode; }
    /// Whether the placement ("" for the default one) has a video ready.
    bool isReady(const std::string& placement = "");
    /// Plays the placement's video; a placement that is not ready reports Failed at once.
    void show(const std::string& placement, ResultHandler onResult);

    const AdNetworkSettings& settings() const;
    void checkCall(const char* call) const;

private:
    struct Placement {
        bool ready = false;
        bool loading = false;
    };
    void fill(const std::string& placement);
    std::string placementName(const std::string& placement) const;

    AdSandbox& m_sandbox;
    bool m_initialized = false;
    bool m_idValid = false;
    bool m_testMode = false;
    std::map<std::string, Placement> m_placements;
};

} // namespace eng
