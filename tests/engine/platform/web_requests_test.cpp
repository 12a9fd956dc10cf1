/*
 * Drives WebRequests through engine frames with in-memory transports in place of a network. A
 * Fetcher's routine starts a request and suspends on its completion; the transport answers the
 * transfer, and a later frame resumes the routine, which turns the response into a text the tests
 * compare. The fixture plugs the service into the engine and takes it out again before destroying
 * it. Address checks, cancellation and the reading of options are tested beside this path.
 */
#include "engine/core/engine.h"
#include "engine/platform/null_web_transport.h"
#include "engine/platform/web_requests.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Keeps every transfer it is given, unanswered, so a test can see what was cancelled.
class KeepingTransport : public eng::WebTransport {
public:
    explicit KeepingTransport(std::vector<std::shared_ptr<eng::WebTransfer>>* kept) : m_kept(kept) {}
    const char* name() const override { return "keeping"; }
    void begin(std::shared_ptr<eng::WebTransfer> transfer) override {
        m_kept->push_back(std::move(transfer));
    }

private:
    // Not owned. The vector lives in the test body, so no request may begin once the body has
    // returned.
    std::vector<std::shared_ptr<eng::WebTransfer>>* m_kept;
};

/// Fetches one address in a routine and records what came back.
class Fetcher : public eng::Component {
public:
    std::string url;
    std::string result;
    // Frame count at which the routine resumed, or -1 while it is still waiting.
    int resumedAtFrame = -1;
    void Fetch() { startRoutine(run(this)); }
    static eng::Routine run(Fetcher* self) {
        // This first part runs inside Fetch, which is why a request is pending right after that
        // call. The handle is a local of the coroutine, so ending the routine destroys it, and
        // that cancels the fetch of a destroyed owner.
        eng::WebRequest request = eng::WebRequests::of(self->engine())->get(self->url);
        co_await request.completion();
        const eng::WebResponse& r = request.response();
        // A completed response gives its status and date, a failed one the name of its error.
        // Without a date header the blank after the status remains, as in "status 204 ".
        self->result = r.completed
                           ? "status " + std::to_string(r.status) + " " + r.header("date").value_or("")
                           : std::string(eng::webErrorName(r.error));
        self->resumedAtFrame = static_cast<int>(self->engine().time().frameCount());
    }
    static void describe(eng::TypeBuilder<Fetcher>& t) { t.name("Fetcher"); }
};

eng::Registry& registry() {
    // Built by the lambda on the first call and reused by the fixtures of later tests, so Fetcher
    // is registered once.
    static eng::Registry r = [] {
        eng::Registry reg;
        reg.add<Fetcher>();
        return reg;
    }();
    return r;
}

eng::WebResponse answer(int status, std::vector<eng::WebHeader> headers) {
    eng::WebResponse r;
    // Fetcher reads the status just of completed responses, so the flag is part of a proper
    // answer.
    r.completed = true;
    r.status = status;
    r.headers = std::move(headers);
    return r;
}

class WebRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto transport = std::make_unique<eng::NullWebTransport>();
        // Taken before the move, since the service owns the transport afterwards. The pointer dies
        // with that service, so a test that replaces web must not use it again.
        null = transport.get();
        web = std::make_unique<eng::WebRequests>(std::move(transport));
        engine.addSystem(web.get());
    }
    void TearDown() override {
        // Objects go first, because their routines may still hold requests of the service. The
        // engine must then let go of the service, as web is declared after engine and is destroyed
        // before it.
        engine.unloadSceneObjects();
        engine.removeSystem(web.get());
    }
    Fetcher* fetcher(const std::string& url) {
        auto* f = engine.createObject("Fetcher")->addComponent<Fetcher>();
        f->url = url;
        return f;
    }
    void frame() { engine.runFrame(1.0 / 60.0); }

    eng::Engine engine{registry()};
    eng::NullWebTransport* null = nullptr;
    std::unique_ptr<eng::WebRequests> web;
};

TEST_F(WebRequestsTest, AnAnswerIsHandedOverAtTheNextFrameStartNotAtOnce) {
    null->setResponder([](const std::string&) {
        return answer(200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}});
    });
    Fetcher* f = fetcher("https://time.example/");
    f->Fetch();
    EXPECT_EQ(f->result, "") << "the transport answered at once, but the game sees it only at a frame start";
    EXPECT_EQ(web->pending(), 1u);
    frame();
    EXPECT_EQ(f->result, "status 200 Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(f->resumedAtFrame, 1);
    EXPECT_EQ(web->pending(), 0u);
}

TEST_F(WebRequestsTest, HeadersAreFoundWhateverTheirCase) {
    // "DATE" and "date" both match the lookup; the first in the list wins, hence "x" and not "y".
    eng::WebResponse r = answer(200, {{"Content-Type", "text/html"}, {"DATE", "x"}, {"date", "y"}});
    EXPECT_EQ(r.header("date").value_or(""), "x");
    EXPECT_EQ(r.header("content-type").value_or(""), "text/html");
    EXPECT_FALSE(r.header("Last-Modified").has_value());
}

TEST_F(WebRequestsTest, WithoutANetworkTheNullTwinFailsEveryRequest) {
    Fetcher* f = fetcher("https://time.example/");
    f->Fetch();
    frame();
    EXPECT_EQ(f->result, "network");
    // The request did reach the transport, unlike a refused address, which leaves this count at 0.
    EXPECT_EQ(null->requestCount(), 1);
}

TEST_F(WebRequestsTest, OnlyHttpAndHttpsAddressesAreSent) {
    const char* refused[] = {"file:///etc/passwd",
                             "ftp://example.com/",
                             "gopher://example.com/",
                             "example.com",
                             "",
                             "https://",
                             "https:///path",
                             "http://exa mple.com/",
                             "https://example.com/\n",
                             "javascript:alert(1)",
                             "HTTPS//example.com"};
    for (const char* url : refused) {
        Fetcher* f = fetcher(url);
        // A refusal travels the same way as an answer: the routine suspends and has its result
        // after one frame.
        f->Fetch();
        frame();
        EXPECT_EQ(f->result, "bad-address") << url;
    }
    EXPECT_EQ(null->requestCount(), 0) << "nothing refused reaches the transport";
    for (const char* url :
         {"http://example.com", "HTTPS://Example.com:8443/a?b#c", "https://u:p@example.com/"}) {
        // An empty text means the address is accepted. The second argument restricts a run to
        // loopback addresses and is off here.
        EXPECT_EQ(eng::checkWebAddress(url, false), "") << url;
    }
}

TEST_F(WebRequestsTest, ALoopbackOnlyRunReachesNothingElse) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/", true},
        {"http://127.1.2.3/", true},
        {"http://localhost/", true},
        {"http://LOCALHOST:1/", true},
        {"http://[::1]:9/", true},
        {"https://www.google.com/", false},
        {"http://127.0.0.1.evil.com/", false},
        {"http://127.0.0.256/", false},
        {"http://user@127.0.0.1@evil.com/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eng::checkWebAddress(c.url, true).empty(), c.allowed) << c.url;
    }
}

TEST_F(WebRequestsTest, AFetchWhoseOwnerIsDestroyedIsCancelled) {
    std::vector<std::shared_ptr<eng::WebTransfer>> kept;
    // The assignment below destroys the old service, so the engine has to drop its pointer first.
    engine.removeSystem(web.get());
    web = std::make_unique<eng::WebRequests>(std::make_unique<KeepingTransport>(&kept));
    engine.addSystem(web.get());
    Fetcher* f = fetcher("https://slow.example/");
    f->Fetch();
    frame();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0]->cancelled());
    engine.destroy(&f->gameObject());
    frame();
    EXPECT_TRUE(kept[0]->cancelled()) << "ending the owner's routine drops its request";
    // Cancelling only marks the transfer. The transport still has to finish it, and the service
    // drops its entry in a frame after that.
    kept[0]->finish(eng::WebResponse::failure(eng::WebError::Cancelled, "cancelled"));
    frame();
    EXPECT_EQ(web->pending(), 0u) << "the service forgets a cancelled request once it has ended";
}

TEST_F(WebRequestsTest, RequestsStillRunningWhenTheServiceEndsEndCancelled) {
    std::vector<std::shared_ptr<eng::WebTransfer>> kept;
    engine.removeSystem(web.get());
    web = std::make_unique<eng::WebRequests>(std::make_unique<KeepingTransport>(&kept));
    eng::WebRequest request = web->get("https://slow.example/");
    // The transport never finishes this transfer, so the service itself must end it while being
    // destroyed. The handle stays readable afterwards.
    web.reset();
    EXPECT_TRUE(kept[0]->cancelled());
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.response().error, eng::WebError::Cancelled);
}

TEST_F(WebRequestsTest, HeldRequestsWaitAcrossFramesAndCostNothingUntilAnswered) {
    // While holding, the transport keeps requests back even though a responder is set; releaseHeld
    // lets them be answered, and the next frame delivers the result.
    null->setHolding(true);
    null->setResponder([](const std::string&) { return answer(204, {}); });
    Fetcher* f = fetcher("https://time.example/");
    f->Fetch();
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    EXPECT_EQ(f->result, "");
    EXPECT_EQ(null->heldCount(), 1u);
    null->releaseHeld();
    frame();
    EXPECT_EQ(f->result, "status 204 ");
}

TEST(WebRequestOptionsConfig, ReadsTheEditionLimitsAndKeepsDefaultsForBadValues) {
    auto o = eng::WebRequests::optionsFromConfig(nlohmann::json::parse(
        R"({"connectTimeoutSeconds": 2, "totalTimeoutSeconds": 5, "maxRedirects": 1})"));
    EXPECT_DOUBLE_EQ(o.connectTimeoutSeconds, 2.0);
    EXPECT_DOUBLE_EQ(o.totalTimeoutSeconds, 5.0);
    EXPECT_EQ(o.maxRedirects, 1);
    // One value is negative, one has the wrong type and one is too large. Each falls back to its
    // default by itself; 99 is not clamped to a limit.
    auto bad = eng::WebRequests::optionsFromConfig(nlohmann::json::parse(
        R"({"connectTimeoutSeconds": -1, "totalTimeoutSeconds": "x", "maxRedirects": 99})"));
    eng::WebRequestOptions defaults;
    EXPECT_DOUBLE_EQ(bad.connectTimeoutSeconds, defaults.connectTimeoutSeconds);
    EXPECT_DOUBLE_EQ(bad.totalTimeoutSeconds, defaults.totalTimeoutSeconds);
    EXPECT_EQ(bad.maxRedirects, defaults.maxRedirects);
}

} // namespace
