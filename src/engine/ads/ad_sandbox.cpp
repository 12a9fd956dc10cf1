/*
 * Reads the ad settings and plays the part of the remote networks: it decides whether a load
 * succeeds and delivers answers after a delay. post files an answer under a frame number or hands
 * it to a worker thread, and beginFrame later runs those whose frame or time has come. Worker
 * answers pass from m_requests to m_handedOver, both guarded by m_mutex, and then to m_arrived,
 * which the frame side sorts and runs without the lock. The random decisions draw from one seeded
 * generator, so their outcome depends on the order of calls.
 */
#include "engine/ads/ad_sandbox.h"

#include "engine/ads/ad_overlay.h"
#include "engine/ads/sandbox_admob.h"
#include "engine/ads/sandbox_audience_network.h"
#include "engine/ads/sandbox_video_ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cctype>

namespace eng {

namespace {

constexpr const char* kObjectName = "AdSandbox";

// A static inside the function is built on first use, so listeners can be added even during static
// initialisation. The list belongs to the process, not to one sandbox.
std::vector<std::pair<int, std::function<void(const AdActivity&)>>>& listeners() {
    static std::vector<std::pair<int, std::function<void(const AdActivity&)>>> list;
    return list;
}
int g_nextListener = 1;

// An unknown text leaves *mode as it was, so the caller keeps the inherited mode.
bool readFailureMode(const std::string& text, AdFailureMode* mode) {
    static const std::pair<const char*, AdFailureMode> kModes[] = {
        {"none", AdFailureMode::None},     {"no-fill", AdFailureMode::NoFill},
        {"error", AdFailureMode::Error},   {"throw", AdFailureMode::Throw},
        {"silent", AdFailureMode::Silent}, {"random", AdFailureMode::Random}};
    for (const auto& [name, value] : kModes) {
        if (text == name) {
            *mode = value;
            return true;
        }
    }
    return false;
}

// All or nothing: a single entry that is not a text fails the whole list. An empty list is valid.
std::vector<std::string> readTexts(const nlohmann::json& j, const std::string& where, bool* ok) {
    std::vector<std::string> out;
    *ok = j.is_array();
    if (!*ok) {
        return out;
    }
    for (const auto& e : j) {
        if (!e.is_string()) {
            *ok = false;
            return {};
        }
        out.push_back(e.get<std::string>());
    }
    return out;
}

} // namespace

// Tells a setting's key name left in place of its value: BANNER_ID_2 matches, while Banner_Id
// (lower case) and 2_BANNER (starts with a digit) do not. The casts matter because std::isupper
// and std::isdigit are undefined for negative char values.
bool isBareKeyName(const std::string& id) {
    if (id.empty() || !std::isupper(static_cast<unsigned char>(id[0]))) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
               c == '_';
    });
}

AdNetworkSettings AdNetworkSettings::fromJson(const nlohmann::json& j, const AdNetworkSettings& defaults,
                                              const std::string& networkName) {
    // Starts from the inherited values; a setting that is absent or wrong leaves its inherited
    // value standing, and a wrong one is logged too.
    AdNetworkSettings s = defaults;
    if (j.is_null()) {
        return s;
    }
    if (!j.is_object()) {
        logError("Ad sandbox settings of {} are not an object; using defaults", networkName);
        return s;
    }
    auto number = [&](const char* key, double* out, double lo, double hi) {
        if (!j.contains(key)) {
            return;
        }
        const auto& v = j[key];
        // Both limits are allowed values. Nothing is clamped: a fillRate of 1.5 is refused and the
        // inherited rate stays.
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
            logError("Ad sandbox setting {}/{} must be a number from {} to {}; keeping {}", networkName, key,
                     lo, hi, *out);
            return;
        }
        *out = v.get<double>();
    };
    number("fillRate", &s.fillRate, 0.0, 1.0);
    number("latencySeconds", &s.latencySeconds, 0.0, 3600.0);
    number("videoSeconds", &s.videoSeconds, 0.0, 3600.0);
    // Goes through a double because the helper writes only doubles. The range check keeps the
    // value within int, and the cast drops a fraction: 2.7 frames become 2.
    double frames = s.latencyFrames;
    number("latencyFrames", &frames, 1.0, 1e6);
    s.latencyFrames = static_cast<int>(frames);
    if (j.contains("failureMode")) {
        const auto& v = j["failureMode"];
        if (!v.is_string() || !readFailureMode(v.get<std::string>(), &s.failureMode)) {
            logError(
                "Ad sandbox setting {}/failureMode must be none, no-fill, error, throw, silent or random",
                networkName);
        }
    }
    // A valid list replaces the inherited one and is not added to it, so an empty acceptedIds
    // lifts an inherited restriction.
    for (const char* key : {"acceptedIds", "rejectedIds"}) {
        if (!j.contains(key)) {
            continue;
        }
        bool ok = false;
        auto texts = readTexts(j[key], key, &ok);
        if (!ok) {
            logError("Ad sandbox setting {}/{} must be a list of texts", networkName, key);
            continue;
        }
        (std::string(key) == "acceptedIds" ? s.acceptedIds : s.rejectedIds) = std::move(texts);
    }
    return s;
}

// The order of the checks decides: a bare key name is refused even when acceptedIds lists it, and
// rejectedIds wins over acceptedIds. An empty acceptedIds lets through whatever the earlier checks
// did not refuse.
bool AdNetworkSettings::accepts(const std::string& id, std::string* why) const {
    auto refuse = [&](const std::string& reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    if (id.empty()) {
        return refuse("empty identifier");
    }
    if (isBareKeyName(id)) {
        return refuse("identifier '" + id + "' is a placeholder, not a real identifier");
    }
    if (std::find(rejectedIds.begin(), rejectedIds.end(), id) != rejectedIds.end()) {
        return refuse("identifier '" + id + "' is not accepted");
    }
    if (!acceptedIds.empty() && std::find(acceptedIds.begin(), acceptedIds.end(), id) == acceptedIds.end()) {
        return refuse("identifier '" + id + "' is unknown to the network");
    }
    return true;
}

AdSandboxSettings AdSandboxSettings::fromJson(const nlohmann::json& ads) {
    AdSandboxSettings s;
    if (ads.is_null()) {
        return s;
    }
    if (!ads.is_object()) {
        logError("The edition's \"ads\" settings are not an object; using defaults");
        return s;
    }
    if (ads.contains("delivery")) {
        std::string d = ads["delivery"].is_string() ? ads["delivery"].get<std::string>() : "";
        if (d == "thread") {
            s.delivery = AdDelivery::Thread;
        } else if (d == "frames") {
            s.delivery = AdDelivery::Frames;
        } else {
            logError("Ad sandbox setting delivery must be \"thread\" or \"frames\"; using thread");
        }
    }
    // A negative, fractional or text seed is passed over without a message, and the built-in seed
    // stays.
    if (ads.contains("seed") && ads["seed"].is_number_unsigned()) {
        s.seed = ads["seed"].get<uint64_t>();
    }
    // Settings are layered: built-in values, then "default", then the network's own. With a
    // fillRate of 0.5 in "default" and only videoSeconds under "admob", AdMob fills at 0.5.
    AdNetworkSettings common =
        AdNetworkSettings::fromJson(ads.value("default", nlohmann::json()), {}, "default");
    s.admob = AdNetworkSettings::fromJson(ads.value("admob", nlohmann::json()), common, "admob");
    s.audienceNetwork = AdNetworkSettings::fromJson(ads.value("audienceNetwork", nlohmann::json()), common,
                                                    "audienceNetwork");
    s.videoAds = AdNetworkSettings::fromJson(ads.value("videoAds", nlohmann::json()), common, "videoAds");
    return s;
}

// ---------------------------------------------------------------------------------------------

AdSandbox* AdSandbox::find(const Engine& engine) {
    return engine.findSystem<AdSandbox>();
}

// For callers that cannot go on without a sandbox; find returns null instead of throwing.
AdSandbox& AdSandbox::of(Engine& engine) {
    if (AdSandbox* s = find(engine)) {
        return *s;
    }
    throw std::logic_error("AdSandbox: the engine has no ad sandbox; the program sets one up at start-up");
}

AdSandboxSettings AdSandbox::configuredSettings(const Engine& engine) {
    const Json& config = engine.config();
    return AdSandboxSettings::fromJson(config.is_object() && config.contains("ads") ? config["ads"]
                                                                                    : nlohmann::json());
}

std::shared_ptr<AdSandbox> AdSandbox::install(Engine& engine, const AdSandboxSettings& settings) {
    return std::make_shared<AdSandbox>(engine, settings);
}

AdSandbox::AdSandbox(Engine& engine, const AdSandboxSettings& settings)
    : m_engine(engine), m_settings(settings), m_rng(settings.seed) {
    engine.addSystem(this); // first: a sandbox set up at the wrong time is refused before it builds
    m_admob = std::make_unique<SandboxAdMob>(*this);
    m_audienceNetwork = std::make_unique<SandboxAudienceNetwork>(*this);
    m_videoAds = std::make_unique<SandboxVideoAds>(*this);
    m_framed.reserve(16);
    GameObject* o = engine.createObject(kObjectName);
    engine.markPersistent(o);
    o->addComponent<Canvas>()->sortOrder = AdOverlay::kSortOrder;
    m_overlay = o->addComponent<AdOverlay>();
    m_overlay->setSandbox(this);
}

AdSandbox::~AdSandbox() {
    if (m_overlay) {
        // Cuts the link before destroying the overlay, so that its onDestroyed does not call back
        // into a sandbox that is being torn down.
        m_overlay->setSandbox(nullptr);
        m_engine.destroyImmediate(&m_overlay->gameObject());
        m_overlay = nullptr;
    }
    m_engine.removeSystem(this);
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock: otherwise the worker could test its condition, miss the change and
        // the notification, and sleep on while the join below waits for it.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

AdOverlay* AdSandbox::overlay() const {
    return m_overlay;
}

void AdSandbox::setOverlay(AdOverlay* overlay) {
    m_overlay = overlay;
}

void AdSandbox::post(const AdNetworkSettings& network, std::function<void()> answer) {
    if (m_settings.delivery == AdDelivery::Frames) {
        // At least one frame passes: an answer posted in frame 7 with latencyFrames 1 is due in
        // frame 8, so a handler that posts again cannot keep one delivery going for ever.
        m_framed.push_back(
            {m_frame + static_cast<uint64_t>(std::max(1, network.latencyFrames)), std::move(answer)});
        return;
    }
    const double due = m_engine.time().unscaledTime() + network.latencySeconds;
    // Tracks the due times of requests not yet taken back from the worker. The worker does not
    // touch it, so it needs no lock.
    m_untakenDue.insert(due);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({due, m_order++, std::move(answer)});
        // The worker starts with the first timed request, so delivery by frames runs without a
        // thread. The new thread waits for m_mutex until this block ends.
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { workerLoop(); });
        }
    }
    m_wake.notify_one();
    // Counted until runDueTimed takes the answer out to run it, wherever the answer is in between.
    ++m_inFlight;
}

// Does not sit out the latency: requests are passed on as soon as the worker wakes, and
// runDueTimed holds them back until their time. The lock is released only inside the wait, so
// other threads see a batch moved as a whole.
void AdSandbox::workerLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        // The condition guards against spurious wake-ups and against a notification sent before
        // the worker began to wait.
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop) {
            return;
        }
        // The network answers each request; the answer carries the time it is due on the main thread.
        for (Timed& t : m_requests) {
            m_handedOver.push_back(std::move(t));
        }
        // Has to be empty before the signal, since waitForHandOver waits for exactly that.
        m_requests.clear();
        // Lets takeHandedOver see without the lock that there is nothing to fetch.
        m_handedOverCount.store(m_handedOver.size(), std::memory_order_release);
        m_handedOverSignal.notify_all();
    }
}

void AdSandbox::waitForHandOver() const {
    std::unique_lock lock(m_mutex);
    m_handedOverSignal.wait(lock, [this] { return m_requests.empty() || m_stop; });
}

void AdSandbox::takeHandedOver(bool wait) {
    if (wait) {
        waitForHandOver();
    } else if (m_handedOverCount.load(std::memory_order_acquire) == 0) {
        return;
    }
    // Unless told to wait, never wait for the worker: when it holds the lock right now, take its
    // answers next frame.
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (wait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return;
    }
    for (Timed& t : m_handedOver) {
        // Erases a single entry, because several requests can share one due time and the others
        // may still be with the worker.
        if (auto it = m_untakenDue.find(t.dueSeconds); it != m_untakenDue.end()) {
            m_untakenDue.erase(it);
        }
        m_arrived.push_back(std::move(t));
    }
    m_handedOver.clear();
    m_handedOverCount.store(0, std::memory_order_release);
    lock.unlock();
    // Due time first; equal times keep their request order.
    std::sort(m_arrived.begin(), m_arrived.end(), [](const Timed& a, const Timed& b) {
        // std::sort is not stable, so the counter given out in post has to settle ties.
        return a.dueSeconds != b.dueSeconds ? a.dueSeconds < b.dueSeconds : a.order < b.order;
    });
}

namespace {
/// Runs one answer of a network. A handler that lets an error out is a fault of its own, but it must
/// not end the frame loop: the error is logged and the other answers still run.
void runAnswer(const std::function<void()>& answer) {
    try {
        answer();
    } catch (const std::exception& e) {
        logError("Ad sandbox: an ad event handler failed: {}", e.what());
    } catch (...) {
        logError("Ad sandbox: an ad event handler failed");
    }
}
} // namespace

void AdSandbox::runDueTimed() {
    size_t due = 0;
    // m_arrived is sorted by due time, so the due answers stand at the front. The small allowance
    // keeps rounding in the added times from pushing an answer into the next frame.
    while (due < m_arrived.size() && m_arrived[due].dueSeconds <= m_nowSeconds + 1e-9) {
        ++due;
    }
    if (due == 0) {
        return;
    }
    // Take the due answers out first: running one may post more.
    std::vector<std::function<void()>> run;
    run.reserve(due);
    for (size_t i = 0; i < due; ++i) {
        run.push_back(std::move(m_arrived[i].answer));
    }
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + static_cast<std::ptrdiff_t>(due));
    // Lowered before the handlers run, so pendingAnswers called from one of them leaves out this
    // batch but counts new posts.
    m_inFlight -= run.size();
    for (auto& answer : run) {
        runAnswer(answer);
    }
}

void AdSandbox::deliverDue() {
    if (!m_framed.empty()) {
        // Take the due answers out first: running one may post more.
        std::vector<std::function<void()>> run;
        for (auto& f : m_framed) {
            if (f.dueFrame <= m_frame) {
                run.push_back(std::move(f.answer));
            }
        }
        // Must use the same test as the loop above, which has moved the functions out of exactly
        // these entries.
        std::erase_if(m_framed, [this](const Framed& f) { return f.dueFrame <= m_frame; });
        for (auto& answer : run) {
            runAnswer(answer);
        }
    }
    if (m_inFlight == 0) {
        return; // nothing posted to the worker: no lock, no allocation
    }
    // A fixed-step frame waits for an answer that is due but still with the worker (see Time).
    const bool dueWithWorker = !m_untakenDue.empty() && *m_untakenDue.begin() <= m_nowSeconds + 1e-9;
    // In real time a late answer simply comes a frame later. With fixed steps the frame must not
    // depend on how fast the worker thread was, so it waits.
    takeHandedOver(dueWithWorker && !m_engine.time().realTime());
    runDueTimed();
}

size_t AdSandbox::pendingAnswers() const {
    return m_framed.size() + m_inFlight;
}

void AdSandbox::beginFrame(Engine& engine) {
    ++m_frame;
    // Read once per frame, so the check for answers still with the worker and runDueTimed agree on
    // what is due.
    m_nowSeconds = engine.time().unscaledTime();
    deliverDue();
}

bool AdSandbox::decideFill(const AdNetworkSettings& network) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The draw lies from 0 up to 1, so a rate of 0 does not fill. It is made even at a rate of 1,
    // which keeps the generator's sequence the same whatever the rate.
    return unit(m_rng) < network.fillRate || network.fillRate >= 1.0;
}

AdFailureMode AdSandbox::failureNow(const AdNetworkSettings& network) {
    if (network.failureMode != AdFailureMode::Random) {
        return network.failureMode;
    }
    // Half of the entries are None and each failure has one in eight. A drawn None still faces the
    // fill rate: at 0.8, random mode fills 0.5 x 0.8 = 40% of loads.
    static const AdFailureMode kDraws[] = {AdFailureMode::None,  AdFailureMode::None,   AdFailureMode::None,
                                           AdFailureMode::None,  AdFailureMode::NoFill, AdFailureMode::Error,
                                           AdFailureMode::Throw, AdFailureMode::Silent};
    std::uniform_int_distribution<size_t> pick(0, std::size(kDraws) - 1);
    return kDraws[pick(m_rng)];
}

AdLoadDecision AdSandbox::decideLoad(const AdNetworkSettings& network, const std::string& problem) {
    AdLoadDecision d;
    // A problem found beforehand ends the decision without a random draw.
    if (!problem.empty()) {
        d.error = problem;
        return d;
    }
    switch (failureNow(network)) {
    case AdFailureMode::Silent:
        // No error is set: the flag tells the caller that this request gets no answer at all.
        d.answered = false;
        return d;
    case AdFailureMode::NoFill:
        d.error = "No fill";
        return d;
    case AdFailureMode::Error:
    // For a load decision, Throw gives the same result as Error.
    case AdFailureMode::Throw:
        d.error = "Internal error";
        return d;
    case AdFailureMode::None:
    // failureNow has already replaced Random with a drawn mode; the label only completes the
    // switch.
    case AdFailureMode::Random:
        break;
    }
    d.filled = decideFill(network);
    if (!d.filled) {
        d.error = "No fill";
    }
    return d;
}

void AdSandbox::report(const AdActivity& activity) {
    // Works on a copy, because a listener may add or remove listeners while it runs. One removed
    // during the round is still called in that round, and one added is first called in the next.
    auto snapshot = listeners();
    for (auto& [id, listener] : snapshot) {
        listener(activity);
    }
}

int AdSandbox::addListener(std::function<void(const AdActivity&)> listener) {
    listeners().emplace_back(g_nextListener, std::move(listener));
    // Returns the number just stored with the listener and only then moves on, so the caller holds
    // the id that removeListener looks for.
    return g_nextListener++;
}

void AdSandbox::removeListener(int id) {
    std::erase_if(listeners(), [id](const auto& l) { return l.first == id; });
}

} // namespace eng
