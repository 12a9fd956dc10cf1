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

std::vector<std::pair<int, std::function<void(const AdActivity&)>>>& listeners() {
    static std::vector<std::pair<int, std::function<void(const AdActivity&)>>> list;
    return list;
}
int g_nextListener = 1;

bool readFailureMode(const std::string& text, AdFailureMode* mode) {
    static const std::pair<const char*, AdFailureMode> kModes[] = {{"none", AdFailureMode::None},
                                                                   {"no-fill", AdFailureMode::NoFill},
                                                                   {"error", AdFailureMode::Error},
                                                                   {"throw", AdFailureMode::Throw},
                                                                   {"silent", AdFailureMode::Silent}};
    for (const auto& [name, value] : kModes) {
        if (text == name) {
            *mode = value;
            return true;
        }
    }
    return false;
}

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
    double frames = s.latencyFrames;
    number("latencyFrames", &frames, 1.0, 1e6);
    s.latencyFrames = static_cast<int>(frames);
    if (j.contains("failureMode")) {
        const auto& v = j["failureMode"];
        if (!v.is_string() || !readFailureMode(v.get<std::string>(), &s.failureMode)) {
            logError("Ad sandbox setting {}/failureMode must be none, no-fill, error, throw or silent",
                     networkName);
        }
    }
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
    if (ads.contains("seed") && ads["seed"].is_number_unsigned()) {
        s.seed = ads["seed"].get<uint64_t>();
    }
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
        m_overlay->setSandbox(nullptr);
        m_engine.destroyImmediate(&m_overlay->gameObject());
        m_overlay = nullptr;
    }
    m_engine.removeSystem(this);
    {
        std::lock_guard lock(m_mutex);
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
        m_framed.push_back(
            {m_frame + static_cast<uint64_t>(std::max(1, network.latencyFrames)), std::move(answer)});
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_timed.push_back(
            {m_engine.time().unscaledTime() + network.latencySeconds, m_order++, std::move(answer)});
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { workerLoop(); });
        }
    }
    ++m_inFlight;
}

void AdSandbox::workerLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || m_clockRequest != m_clockDone; });
        if (m_stop) {
            return;
        }
        // Raise every answer that is due by the engine's clock, in the order they were requested
        // (equal times keep their request order), and hand them over.
        std::stable_sort(m_timed.begin(), m_timed.end(), [](const Timed& a, const Timed& b) {
            return a.dueSeconds != b.dueSeconds ? a.dueSeconds < b.dueSeconds : a.order < b.order;
        });
        size_t due = 0;
        while (due < m_timed.size() && m_timed[due].dueSeconds <= m_clockSeconds + 1e-9) {
            m_ready.push_back(std::move(m_timed[due].answer));
            ++due;
        }
        m_timed.erase(m_timed.begin(), m_timed.begin() + static_cast<std::ptrdiff_t>(due));
        m_clockDone = m_clockRequest;
        m_handedOver.notify_all();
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
        std::erase_if(m_framed, [this](const Framed& f) { return f.dueFrame <= m_frame; });
        for (auto& answer : run) {
            answer();
        }
    }
    if (m_inFlight == 0) {
        return; // nothing waits on the worker: no lock, no allocation
    }
    std::vector<std::function<void()>> run;
    {
        std::unique_lock lock(m_mutex);
        m_clockSeconds = m_nowSeconds;
        uint64_t request = ++m_clockRequest;
        m_wake.notify_all();
        m_handedOver.wait(lock, [&] { return m_clockDone == request || m_stop; });
        run.swap(m_ready);
    }
    m_inFlight -= run.size();
    for (auto& answer : run) {
        answer();
    }
    run.clear();
    std::lock_guard lock(m_mutex);
    if (m_ready.empty()) {
        m_ready.swap(run); // keep the capacity for the next answers
    }
}

size_t AdSandbox::pendingAnswers() const {
    return m_framed.size() + m_inFlight;
}

void AdSandbox::beginFrame(Engine& engine) {
    ++m_frame;
    m_nowSeconds = engine.time().unscaledTime();
    deliverDue();
}

bool AdSandbox::decideFill(const AdNetworkSettings& network) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return unit(m_rng) < network.fillRate || network.fillRate >= 1.0;
}

AdLoadDecision AdSandbox::decideLoad(const AdNetworkSettings& network, const std::string& problem) {
    AdLoadDecision d;
    if (!problem.empty()) {
        d.error = problem;
        return d;
    }
    switch (network.failureMode) {
    case AdFailureMode::Silent:
        d.answered = false;
        return d;
    case AdFailureMode::NoFill:
        d.error = "No fill";
        return d;
    case AdFailureMode::Error:
    case AdFailureMode::Throw:
        d.error = "Internal error";
        return d;
    case AdFailureMode::None:
        break;
    }
    d.filled = decideFill(network);
    if (!d.filled) {
        d.error = "No fill";
    }
    return d;
}

void AdSandbox::report(const AdActivity& activity) {
    auto snapshot = listeners();
    for (auto& [id, listener] : snapshot) {
        listener(activity);
    }
}

int AdSandbox::addListener(std::function<void(const AdActivity&)> listener) {
    listeners().emplace_back(g_nextListener, std::move(listener));
    return g_nextListener++;
}

void AdSandbox::removeListener(int id) {
    std::erase_if(listeners(), [id](const auto& l) { return l.first == id; });
}

} // namespace eng
