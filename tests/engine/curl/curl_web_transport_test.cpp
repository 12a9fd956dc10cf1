/*
 * Runs the curl transport against small servers on the local machine and checks how answers,
 * redirects, limits, timeouts, cancelling and certificates come out. The fixture holds a
 * WebRequests over the transport; a test starts a request and then calls deliver repeatedly until
 * the answer has been handed over. One test drives the transport directly, to see what happens to
 * a transfer when the transport is destroyed. Failures arrive as an error value in the response,
 * not as exceptions.
 */
#include "engine/curl/tls_loopback_server.h"
#include "engine/platform/curl/curl_web_transport.h"
#include "engine/platform/web_requests.h"
#include "support/loopback_http_server.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using test_support::HttpReply;
using test_support::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kDate = "Thu, 18 Dec 2025 09:15:19 GMT";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class CurlTransport : public ::testing::Test {
protected:
    CurlTransport() {
        // Both timeouts lie well below the 10 s that waitFor allows, so a stuck transfer ends with
        // its own error before the helper gives up.
        options.connectTimeoutSeconds = 2;
        options.totalTimeoutSeconds = 3;
        options.loopbackOnly = true;
        // Created in the body, after the options are filled in, because they are passed along
        // here.
        web = std::make_unique<eng::WebRequests>(std::make_unique<eng::CurlWebTransport>(), options);
    }
    /// Hands answers over (as frames would) until the request is done or `limit` seconds passed.
    void waitFor(const eng::WebRequest& request, double limit = 10) {
        auto start = Clock::now();
        while (!request.isDone() && secondsSince(start) < limit) {
            web->deliver();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A fatal assertion needs a function that returns void, which is why the waiting is kept
        // apart from fetch. It leaves only this helper, not the test that called it.
        ASSERT_TRUE(request.isDone()) << "no answer within " << limit << " s";
    }
    eng::WebResponse fetch(const std::string& url) {
        eng::WebRequest request = web->get(url);
        waitFor(request);
        return request.response();
    }

    eng::WebRequestOptions options;
    std::unique_ptr<eng::WebRequests> web;
};

TEST_F(CurlTransport, ReadsStatusAndHeadersOfAnAnswer) {
    LoopbackHttpServer server([](const std::string&) {
        HttpReply r = HttpReply::withDate(kDate);
        // Blanks and the tab around the value must be gone in the response, and the name is found
        // in lower case although it was sent with capitals.
        r.headers.push_back({"X-Spaced", "  padded value \t"});
        r.body = "hello";
        return r;
    });
    eng::WebResponse r = fetch(server.url("/time"));
    ASSERT_TRUE(r.completed) << r.detail;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("date").value_or(""), kDate);
    EXPECT_EQ(r.header("x-spaced").value_or(""), "padded value");
    EXPECT_EQ(r.body, "hello");
    EXPECT_NE(server.lastRequest().find("GET /time HTTP/1.1"), std::string::npos) << server.lastRequest();
}

// The transport hands on the Date header as text without judging it. A status of 404 is an answer
// too: completed says that a reply arrived, not that the server agreed.
TEST_F(CurlTransport, AnswersWithoutOrWithABrokenDateStillComplete) {
    struct Case {
        HttpReply reply;
        int status;
        std::optional<std::string> date;
    };
    HttpReply none;
    HttpReply malformed = HttpReply::withDate("yesterday at noon");
    HttpReply missing;
    missing.status = 404;
    missing.headers = {{"Date", kDate}};
    const Case cases[] = {
        {none, 200, std::nullopt}, {malformed, 200, "yesterday at noon"}, {missing, 404, kDate}};
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const std::string&) { return c.reply; });
        eng::WebResponse r = fetch(server.url());
        ASSERT_TRUE(r.completed) << r.detail;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("Date"), c.date);
    }
}

TEST_F(CurlTransport, ASlowServerRunsIntoTheTotalTimeoutWithoutBlockingTheCaller) {
    LoopbackHttpServer server([](const std::string&) {
        HttpReply r = HttpReply::withDate(kDate);
        r.delaySeconds = 30;
        return r;
    });
    // The shorter timeout goes with this one request. The upper bound below equals the fixture's 3
    // s, so an end before it shows that the 0.5 s were used; the lower bound of 0.45 leaves a
    // little room for timer inaccuracy.
    eng::WebRequestOptions quick = options;
    quick.totalTimeoutSeconds = 0.5;
    auto start = Clock::now();
    eng::WebRequest request = web->get(server.url(), quick);
    web->deliver();
    EXPECT_LT(secondsSince(start), 0.1) << "starting a request does not wait for it";
    EXPECT_FALSE(request.isDone());
    waitFor(request);
    EXPECT_EQ(request.response().error, eng::WebError::Timeout) << request.response().detail;
    EXPECT_GE(secondsSince(start), 0.45);
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST_F(CurlTransport, ARefusedConnectionFailsAsNetwork) {
    // Nothing listens on this port, so the connection is refused at once and the error is Network,
    // not Timeout.
    eng::WebResponse r = fetch("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/");
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.error, eng::WebError::Network) << r.detail;
}

TEST_F(CurlTransport, RedirectsAreFollowedUpToTheLimitAndOnlyToHttp) {
    LoopbackHttpServer server([](const std::string& head) {
        HttpReply r;
        // Takes the path out of the request line: in "GET /once HTTP/1.1" it starts at 4, after
        // "GET ", and the next space is at 9, which gives 5 characters.
        auto path = head.substr(4, head.find(' ', 4) - 4);
        if (path == "/final") {
            r.headers = {{"Date", kDate}};
        } else if (path == "/once") {
            r.status = 302;
            r.headers = {{"Location", "/final"}, {"X-First", "1"}};
        } else if (path == "/loop") {
            r.status = 302;
            // Points to itself, so only the limit on redirects can end the request.
            r.headers = {{"Location", "/loop"}};
        } else if (path == "/file") {
            r.status = 302;
            r.headers = {{"Location", "file:///etc/passwd"}};
        } else if (path == "/away") {
            r.status = 302;
            r.headers = {{"Location", "http://10.255.255.1/"}};
        }
        return r;
    });
    eng::WebResponse once = fetch(server.url("/once"));
    ASSERT_TRUE(once.completed) << once.detail;
    EXPECT_EQ(once.header("Date").value_or(""), kDate);
    EXPECT_FALSE(once.header("X-First").has_value()) << "only the final answer's headers are kept";

    EXPECT_EQ(fetch(server.url("/loop")).error, eng::WebError::TooManyRedirects);
    EXPECT_EQ(fetch(server.url("/file")).error, eng::WebError::BadAddress)
        << "no redirect to other protocols";
    EXPECT_EQ(fetch(server.url("/away")).error, eng::WebError::BadAddress)
        << "a loopback-only run does not follow a redirect off the machine";
}

TEST_F(CurlTransport, ABodyAboveTheLimitFails) {
    LoopbackHttpServer server([](const std::string&) {
        HttpReply r;
        r.body = std::string(4096, 'x');
        return r;
    });
    eng::WebRequestOptions small = options;
    small.maxBodyBytes = 1000;
    eng::WebRequest request = web->get(server.url(), small);
    waitFor(request);
    EXPECT_EQ(request.response().error, eng::WebError::TooLarge);
    // A limit of 0 is not an error for the same 4096 bytes: the request completes with its status
    // and headers, and the body stays empty.
    small.maxBodyBytes = 0;
    eng::WebRequest headersOnly = web->get(server.url(), small);
    waitFor(headersOnly);
    EXPECT_TRUE(headersOnly.response().completed);
    EXPECT_EQ(headersOnly.response().body, "");
}

TEST_F(CurlTransport, CancellingOrShuttingDownDropsARunningTransferPromptly) {
    LoopbackHttpServer server([](const std::string&) {
        HttpReply r;
        r.delaySeconds = 30;
        return r;
    });
    // Shared with the transport, so the test can still ask for the result after the transport is
    // gone. No WebRequests is involved here, hence no deliver: the transfer itself says when it
    // has finished.
    std::shared_ptr<eng::WebTransfer> transfer = std::make_shared<eng::WebTransfer>(server.url(), options);
    {
        eng::CurlWebTransport transport;
        transport.begin(transfer);
        // Waits until the server has seen the request; otherwise the cancel could hit a transfer
        // that had not yet reached it.
        while (server.requestCount() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto start = Clock::now();
        transfer->cancel();
        while (!transfer->finished() && secondsSince(start) < 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Less than the total timeout of 3 s and far less than the server's 30 s, so it was the
        // cancel that ended the transfer.
        EXPECT_LT(secondsSince(start), 1.0);
        EXPECT_EQ(transfer->take().error, eng::WebError::Cancelled);

        auto second = std::make_shared<eng::WebTransfer>(server.url(), options);
        transport.begin(second);
        start = Clock::now();
        // Leaving the scope destroys the transport with `second` still running.
        transfer = second;
    }
    ASSERT_TRUE(transfer->finished()) << "the transport finishes what it drops";
    EXPECT_EQ(transfer->take().error, eng::WebError::Cancelled);
}

class CurlTls : public CurlTransport {
protected:
    // The process id and the test's name keep apart the files of tests that run at the same time.
    std::filesystem::path certFile() const {
        return std::filesystem::temp_directory_path() /
               ("busgame-tls-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pem");
    }
};

TEST_F(CurlTls, ASelfSignedCertificateIsRefusedUnlessTrusted) {
    test_support::TlsLoopbackServer server(certFile());
    eng::WebResponse refused = fetch(server.url());
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.error, eng::WebError::Tls) << refused.detail;
    // The client broke off during the handshake, so the server never completed one.
    EXPECT_EQ(server.handshakes(), 0);

    // The same server, its certificate trusted: the refusal above was the verification's.
    eng::WebRequestOptions trusting = options;
    trusting.caFile = server.certFile().string();
    eng::WebRequest trusted = web->get(server.url(), trusting);
    waitFor(trusted);
    ASSERT_TRUE(trusted.response().completed) << trusted.response().detail;
    EXPECT_EQ(trusted.response().header("date").value_or(""), "Sun, 06 Nov 1994 08:49:37 GMT");

    // Trusted, but reached under a name the certificate does not carry: the host name is checked too.
    eng::WebRequest wrongName = web->get(server.url("localhost"), trusting);
    waitFor(wrongName);
    EXPECT_EQ(wrongName.response().error, eng::WebError::Tls) << wrongName.response().detail;
}

} // namespace
