// Web requests and the frame: what a frame costs while requests wait on a server that does not answer
// (the worker holds them; the main thread only checks a flag per request at frame start and the
// waiting routine's condition), against the same frame with nothing in flight. Arg: requests waiting.
// The second pair is the main menu's frame with its daily panel checking the server time, and after
// the answer came.
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/engine_types.h"
#include "engine/platform/curl/curl_web_transport.h"
#include "engine/platform/preferences.h"
#include "engine/platform/web_requests.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/ui_system.h"
#include "game/daily/time_manager.h"
#include "game/game_types.h"
#include "game/state/game_contants.h"
#include "support/loopback_http_server.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

/// Awaits one GET in a routine, as the time check does.
class Awaiter : public eng::Component {
public:
    std::string url;
    bool done = false;
    void onStart() override { startRoutine(run(this)); }
    static eng::Routine run(Awaiter* self) {
        eng::WebRequest request = eng::WebRequests::of(self->engine())->get(self->url);
        co_await request.completion();
        self->done = true;
    }
    static void describe(eng::TypeBuilder<Awaiter>& t) { t.name("Awaiter"); }
};

eng::Registry& benchRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<Awaiter>();
        return reg;
    }();
    return r;
}

test_support::HttpReply silentFor(double seconds) {
    test_support::HttpReply r = test_support::HttpReply::withDate("Thu, 18 Dec 2025 18:30:00 GMT");
    r.delaySeconds = seconds;
    return r;
}

/// An engine with the libcurl web service, on a loopback server that answers after `delaySeconds`.
struct WebEngine {
    eng::MemoryPreferences prefs;
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::WebRequests> web;
    test_support::LoopbackHttpServer server;

    explicit WebEngine(double delaySeconds)
        : server([delaySeconds](const std::string&) { return silentFor(delaySeconds); }) {
        eng::Log::setConsoleEnabled(false);
        engine = std::make_unique<eng::Engine>(benchRegistry(), 7);
        engine->setPrefs(&prefs);
        eng::WebRequestOptions options;
        options.totalTimeoutSeconds = 600; // stays pending for the whole measurement
        options.loopbackOnly = true;
        web = std::make_unique<eng::WebRequests>(std::make_unique<eng::CurlWebTransport>(), options);
        engine->addSystem(web.get());
    }
    ~WebEngine() {
        engine->unloadSceneObjects();
        engine->removeSystem(web.get());
        web.reset();
        eng::Log::setConsoleEnabled(true);
    }
};

void BM_FrameWithPendingRequests(benchmark::State& state) {
    WebEngine w(3600);
    for (int i = 0; i < state.range(0); ++i) {
        w.engine->createObject("Awaiter")->addComponent<Awaiter>()->url = w.server.url();
    }
    w.engine->runFrame(1.0 / 60.0);
    for (auto _ : state) {
        w.engine->runFrame(1.0 / 60.0);
    }
    if (w.web->pending() != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("the requests did not stay pending");
    }
    state.counters["pending"] = static_cast<double>(w.web->pending());
}
BENCHMARK(BM_FrameWithPendingRequests)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

/// The main menu scene (daily panel included) with its time checks waiting, or answered.
void menuFrame(benchmark::State& state, bool answered) {
    game::GameContants::resetToProcessStart();
    eng::Assets::setDirectories(BUSGAME_ASSETS_DIR, BUSGAME_GENERATED_DIR);
    WebEngine w(answered ? 0 : 3600);
    w.engine->setConfig(eng::Json{{"timeSource", {{"url", w.server.url()}}}});
    w.prefs.setString("_timer", "10:00:00");
    w.prefs.setInt("_date", 12182025);
    eng::SceneManager scenes(*w.engine);
    eng::UiSystem ui(*w.engine);
    w.engine->addSystem(&ui);
    scenes.loadBuildTable(nullptr);
    if (!scenes.loadSceneNow("MainMenu")) {
        state.SkipWithError("the main menu scene did not load");
        return;
    }
    for (int i = 0; i < 400 && answered && w.web->pending() > 0; ++i) {
        w.engine->runFrame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    w.engine->runFrame(1.0 / 60.0);
    for (auto _ : state) {
        w.engine->runFrame(1.0 / 60.0);
    }
    state.counters["pending"] = static_cast<double>(w.web->pending());
    w.engine->removeSystem(&ui);
    w.engine->unloadSceneObjects();
}

void BM_MenuFrameCheckingTheTime(benchmark::State& state) {
    menuFrame(state, false);
}
BENCHMARK(BM_MenuFrameCheckingTheTime)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameTimeKnown(benchmark::State& state) {
    menuFrame(state, true);
}
BENCHMARK(BM_MenuFrameTimeKnown)->Unit(benchmark::kMicrosecond);

} // namespace
