#pragma once
#include "engine/core/engine_system.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace eng {

class Engine;
class AdOverlay;
class SandboxAdMob;
class SandboxAudienceNetwork;
class SandboxVideoAds;

/// What a sandbox network does with the requests it gets.
enum class AdFailureMode {
    /// Loads fill with the network's fill rate.
    None,
    /// Every load answers "No fill".
    NoFill,
    /// Every load answers with an internal error.
    Error,
    /// Every call throws AdSdkError, as a broken client library would.
    Throw,
    /// Loads are taken but never answered.
    Silent,
    /// Each call and each load draws one of the modes above from the sandbox's seeded source: half of
    /// them work, the others fail in one of the four ways (soak runs use this).
    Random,
};

/// What a broken client library throws (failure mode Throw).
struct AdSdkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Settings of one sandbox network, from the edition config's "ads" section:
///
///     "admob": {"fillRate": 0.9, "latencySeconds": 0.4, "latencyFrames": 2, "failureMode": "none",
///               "acceptedIds": [], "rejectedIds": [], "videoSeconds": 5}
///
/// failureMode is one of "none", "no-fill", "error", "throw", "silent", "random". An identifier is refused
/// when it is empty, listed in rejectedIds, missing from a non-empty acceptedIds, or is a bare key
/// name (only capitals, digits and underscores, starting with a capital: what an unconfigured
/// build passes).
struct AdNetworkSettings {
    double fillRate = 1.0;
    double latencySeconds = 0.3;
    int latencyFrames = 1;
    AdFailureMode failureMode = AdFailureMode::None;
    std::vector<std::string> acceptedIds;
    std::vector<std::string> rejectedIds;
    /// Length of a video or rewarded video, in real seconds.
    double videoSeconds = 5.0;

    /// Reads the keys present in `j` over `defaults`; bad values are logged and keep the default.
    static AdNetworkSettings fromJson(const nlohmann::json& j, const AdNetworkSettings& defaults,
                                      const std::string& networkName);
    /// True when the network takes this identifier; otherwise `why` tells the reason.
    bool accepts(const std::string& id, std::string* why = nullptr) const;
};

/// True for texts that are only an identifier key's name ("AD_UNIT_ID_ANDROID").
bool isBareKeyName(const std::string& id);

/// How answers travel from the networks to the main thread.
enum class AdDelivery {
    /// A worker thread takes each request as the network would and hands its answer to the main
    /// thread, stamped with the time it is due: the request's time plus the network's latency on the
    /// engine's unscaled clock (real time in a window; frames x step when headless). The main thread
    /// runs an answer at the start of the first frame at or after that time. A real-time frame never
    /// waits for the worker: an answer it has not handed over yet runs at a later frame; a fixed-step
    /// frame (headless, tests) waits for an answer that is due, so a scripted run repeats exactly (see
    /// Time::realTime). A frame with nothing handed over takes no lock.
    Thread,
    /// Deterministic: an answer runs at the start of the frame `latencyFrames` frames after the
    /// request (at least the next frame). No thread is started. Tests use this.
    Frames,
};

/// Settings of the whole sandbox: the "ads" section of the edition config,
/// {"delivery": "thread" | "frames", "seed": 1, "admob": {...}, "audienceNetwork": {...},
/// "videoAds": {...}}.
struct AdSandboxSettings {
    AdDelivery delivery = AdDelivery::Thread;
    uint64_t seed = 1;
    AdNetworkSettings admob;
    AdNetworkSettings audienceNetwork;
    AdNetworkSettings videoAds;

    static AdSandboxSettings fromJson(const nlohmann::json& ads);
};

/// One thing that happened to an ad, for listeners (the automation console prints these).
struct AdActivity {
    std::string network; // "AdMob", "AudienceNetwork", "VideoAds"
    std::string kind;    // "interstitial", "banner", "rectangle", "rewardedVideo", "video", "sdk"
    std::string what;    // "requested", "loaded", "failed", "shown", "closed", "hidden", ...
    std::string detail;
};

/// A list of handlers a client library raises an event to. Handlers run on the main thread only.
template <typename... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;
    /// Adds a handler; returns an id for remove.
    int add(Handler handler) {
        m_handlers.emplace_back(m_next, std::move(handler));
        return m_next++;
    }
    void remove(int id) {
        std::erase_if(m_handlers, [id](const auto& h) { return h.first == id; });
    }
    size_t size() const { return m_handlers.size(); }
    /// Calls a snapshot of the handlers, so a handler may add or remove handlers.
    void raise(Args... args) const {
        auto snapshot = m_handlers;
        for (auto& h : snapshot) {
            h.second(args...);
        }
    }

private:
    std::vector<std::pair<int, Handler>> m_handlers;
    int m_next = 1;
};

/// The answer a sandbox network gives to one load request.
struct AdLoadDecision {
    /// False in failure mode Silent: the request is never answered.
    bool answered = true;
    bool filled = false;
    /// Why it did not fill.
    std::string error;
};

/// The three sandbox ad networks of an engine and the machinery they share: settings, a seeded
/// source for fill decisions, the answer queue and its worker thread, and the overlay that shows
/// ads in the window. It is an EngineSystem: its beginFrame runs every delivered answer before any
/// component's hooks of that frame.
///
/// A platform part like the others: the program (or a test) sets it up at start-up with install()
/// and keeps it until teardown; it never appears on its own in the middle of a frame.
class AdSandbox : public EngineSystem, public std::enable_shared_from_this<AdSandbox> {
public:
    /// Sets up the engine's sandbox: the networks, a persistent "AdSandbox" object carrying the
    /// overlay, and the sandbox among the engine's systems (so, like addSystem, a logic error while
    /// the engine walks its systems or once they are frozen). The caller keeps it until teardown and
    /// drops it before the engine; ads made by its networks keep only weak links to it.
    static std::shared_ptr<AdSandbox> install(Engine& engine, const AdSandboxSettings& settings);
    /// The settings in the "ads" section of engine.config() (the defaults without one).
    static AdSandboxSettings configuredSettings(const Engine& engine);
    /// The engine's sandbox; a logic error when none was set up.
    static AdSandbox& of(Engine& engine);
    /// The engine's sandbox, or null.
    static AdSandbox* find(const Engine& engine);

    /// Use install(). Takes itself out of the engine's systems and removes its overlay object.
    AdSandbox(Engine& engine, const AdSandboxSettings& settings);
    ~AdSandbox() override;
    AdSandbox(const AdSandbox&) = delete;
    AdSandbox& operator=(const AdSandbox&) = delete;

    Engine& engine() const { return m_engine; }
    const AdSandboxSettings& settings() const { return m_settings; }
    SandboxAdMob& admob() { return *m_admob; }
    SandboxAudienceNetwork& audienceNetwork() { return *m_audienceNetwork; }
    SandboxVideoAds& videoAds() { return *m_videoAds; }
    /// The overlay that draws shown ads; null once its object is gone.
    AdOverlay* overlay() const;
    void setOverlay(AdOverlay* overlay);

    /// Hands `answer` to the main thread after the network's latency.
    void post(const AdNetworkSettings& network, std::function<void()> answer);
    /// Runs every answer that is due now.
    void deliverDue();
    /// Answers requested but not yet run.
    size_t pendingAnswers() const;
    /// Decides whether a load fills (main thread only, from the seeded source).
    bool decideFill(const AdNetworkSettings& network);
    /// The way the network fails this call: its failure mode, or for Random one drawn now (main thread
    /// only, from the seeded source).
    AdFailureMode failureNow(const AdNetworkSettings& network);
    /// The whole answer to a load: `problem` (a refused identifier and the like) fails it at once,
    /// then the failure mode, then the fill rate.
    AdLoadDecision decideLoad(const AdNetworkSettings& network, const std::string& problem);

    void beginFrame(Engine& engine) override;

    /// Tells every listener what happened to an ad (main thread).
    static void report(const AdActivity& activity);
    static int addListener(std::function<void(const AdActivity&)> listener);
    static void removeListener(int id);

private:
    struct Timed {
        double dueSeconds;
        uint64_t order;
        std::function<void()> answer;
    };
    struct Framed {
        uint64_t dueFrame;
        std::function<void()> answer;
    };
    void workerLoop();
    void waitForHandOver() const;
    void takeHandedOver(bool wait);
    void runDueTimed();

    Engine& m_engine;
    AdSandboxSettings m_settings;
    std::unique_ptr<SandboxAdMob> m_admob;
    std::unique_ptr<SandboxAudienceNetwork> m_audienceNetwork;
    std::unique_ptr<SandboxVideoAds> m_videoAds;
    AdOverlay* m_overlay = nullptr;
    std::mt19937_64 m_rng;
    uint64_t m_frame = 0;

    // Frames delivery (main thread only).
    std::vector<Framed> m_framed;

    // Thread delivery.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    mutable std::condition_variable m_handedOverSignal;
    std::vector<Timed> m_requests;   // guarded by m_mutex: posted, not yet taken by the worker
    std::vector<Timed> m_handedOver; // guarded by m_mutex: answered by the worker, not yet taken
    std::atomic<size_t> m_handedOverCount{0};
    std::vector<Timed> m_arrived;       // main thread only: taken from the worker, waiting for their time
    std::multiset<double> m_untakenDue; // main thread only: due times of answers not taken yet
    size_t m_inFlight = 0;              // main thread only: posted and not yet run
    double m_nowSeconds = 0;            // main thread only
    uint64_t m_order = 0;
    bool m_stop = false; // guarded by m_mutex
    std::thread m_worker;
};

} // namespace eng
