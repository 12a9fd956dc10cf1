/*
 * Follows the server's Date header through a fetch: it is read as universal time, turned into the
 * device's local time and stored in the TimeManager as texts and a date number. TimeManagerTest
 * does this on the null transport, using FetchProbe to await single fetches. ServerTimeText checks
 * the date numbers alone, and TimeManagerOverHttp repeats the success, the timeout and the refused
 * connection through curl and a loopback address. A failed fetch must leave the stored time as it
 * was. A TimeManager has to exist before fetch is called, since the probe awaits the shared
 * instance.
 */
#include "game/daily/daily_fixture.h"
#include "game/daily/server_time_text.h"
#include "support/loopback_http_server.h"

#include "engine/platform/curl/curl_web_transport.h"

#include <locale>

namespace {

using daily_test::DailyFixture;
using daily_test::ScopedTimeZone;

constexpr const char* kDecember18 = "Thu, 18 Dec 2025 09:15:19 GMT";

/// Awaits one fetch from a component of its own and records whether it stored a time.
class FetchProbe : public eng::Component {
public:
    // Empty while the fetch runs, so that a fetch still waiting can be told from one that failed.
    std::optional<bool> result;
    void Fetch() { startRoutine(run(this)); }
    // The routine writes through `self` after the await, so the probe has to be alive when the
    // answer arrives.
    static eng::Routine run(FetchProbe* self) {
        bool ok = false;
        co_await game::TimeManager::sharedInstance(self->engine())->getTime(&ok);
        self->result = ok;
    }
    static void describe(eng::TypeBuilder<FetchProbe>& t) { t.name("FetchProbe"); }
};

class TimeManagerTest : public DailyFixture {
protected:
    /// Runs one fetch to its end; returns whether it stored a time.
    bool fetch() {
        auto* probe = engine->createObject("Probe")->addComponent<FetchProbe>();
        probe->Fetch();
        // Stops after five frames, so a fetch that gets no answer fails the check below instead of
        // hanging the test.
        for (int i = 0; i < 5 && !probe->result; ++i) {
            frames(1);
        }
        EXPECT_TRUE(probe->result.has_value());
        bool ok = probe->result.value_or(false);
        engine->destroy(&probe->gameObject());
        return ok;
    }
};

TEST_F(TimeManagerTest, TheServerMomentIsShownInTheDevicesTimeZone) {
    struct Case {
        const char* zone;
        const char* header;
        const char* date;
        const char* time;
        int number;
    };
    // In a POSIX zone text the sign counts westward, so "UTC-1" is ahead of universal time. With
    // "UTC-14", 12:00 on 31 December becomes 02:00 on 1 January 2026, so day, month and year all
    // change.
    const Case cases[] = {
        {"UTC-1", kDecember18, "12-18-2025", "10:15:19", 12182025},  // one hour ahead
        {"UTC+10", kDecember18, "12-17-2025", "23:15:19", 12172025}, // ten hours behind: the day before
        {"UTC0", "Sun, 05 Jan 2025 07:08:09 GMT", "01-05-2025", "07:08:09", 1052025},
        {"UTC-14", "Wed, 31 Dec 2025 12:00:00 GMT", "01-01-2026", "02:00:00", 1012026},
    };
    serverDate = kDecember18;
    game::TimeManager* manager = makeTimeManager();
    for (const Case& c : cases) {
        // The zone has to be in force while the fetch is judged, because the local texts are made
        // then. The guard's end restores the fixture's UTC0 after each round.
        ScopedTimeZone zone(c.zone);
        serverDate = c.header;
        ASSERT_TRUE(fetch()) << c.zone;
        EXPECT_EQ(manager->_currentDate, c.date) << c.zone;
        EXPECT_EQ(manager->getCurrentTimeNow(), c.time) << c.zone;
        EXPECT_EQ(manager->_currentDateTime, std::string(c.date) + "/" + c.time);
        EXPECT_EQ(manager->_timeData, manager->_currentDateTime);
        EXPECT_EQ(manager->getCurrentDateNow(), c.number) << c.zone;
    }
}

TEST_F(TimeManagerTest, FetchesOnceAtStartFromTheEditionsTimeSource) {
    serverDate = kDecember18;
    game::TimeManager* manager = makeTimeManager();
    EXPECT_EQ(null->requestCount(), 1);
    EXPECT_EQ(null->lastUrl(), kTimeSource);
    EXPECT_EQ(manager->_currentDateTime, "12-18-2025/09:15:19");
    EXPECT_TRUE(manager->lastFetchSucceeded);
    EXPECT_EQ(manager->fetchesRunning, 0);
    frames(600);
    EXPECT_EQ(null->requestCount(), 1) << "nothing fetches again by itself";
}

TEST_F(TimeManagerTest, ALocaleWithOtherSeparatorsChangesNothing) {
    // A locale that writes numbers and times with "." (C and C++ locales both), as some devices do.
    struct Dots : std::numpunct<char> {
        char do_thousands_sep() const override { return '.'; }
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\1"; }
    };
    // The locale takes over the facet made with `new` and deletes it when it is no longer used.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new Dots));
    serverDate = kDecember18;
    game::TimeManager* manager = makeTimeManager();
    // Put back before the checks, so the rest of the program does not run under the odd locale.
    std::locale::global(before);
    EXPECT_EQ(manager->_currentDateTime, "12-18-2025/09:15:19");
    EXPECT_EQ(manager->getCurrentDateNow(), 12182025);
}

TEST_F(TimeManagerTest, AFailedFetchStoresNothingAndKeepsThePreviousTime) {
    serverDate = kDecember18;
    game::TimeManager* manager = makeTimeManager();
    const std::string good = manager->_currentDateTime;
    // The last two answers lack one thing each: one has a good date but status 503, the other has
    // status 200 but no date header.
    const std::vector<eng::WebResponse> failures = {
        eng::WebResponse::failure(eng::WebError::Network, "offline"),
        eng::WebResponse::failure(eng::WebError::Timeout, "slow"),
        daily_test::dateAnswer("18 Dec 2025 09:15:19"),            // malformed
        daily_test::dateAnswer("Thu, 18 Dec 2025 09:15:19 +0000"), // not GMT
        [] {
            eng::WebResponse r = daily_test::dateAnswer(kDecember18);
            r.status = 503;
            return r;
        }(),
        [] {
            eng::WebResponse r = daily_test::dateAnswer(kDecember18);
            r.headers.clear();
            return r;
        }(),
    };
    for (const eng::WebResponse& failure : failures) {
        // Takes the place of the fixture's responder, so serverDate has no effect from here on. It
        // refers to the current element, and fetch ends within the same round.
        null->setResponder([&](const std::string&) { return failure; });
        EXPECT_FALSE(fetch()) << failure.detail << " " << failure.status;
        EXPECT_EQ(manager->_currentDateTime, good);
        EXPECT_EQ(manager->_currentDate, "12-18-2025");
        EXPECT_EQ(manager->_currentTime, "09:15:19");
        EXPECT_FALSE(manager->lastFetchSucceeded);
    }
}

TEST_F(TimeManagerTest, BeforeAnySuccessTheTextsAreEmpty) {
    game::TimeManager* manager = makeTimeManager(); // no network
    EXPECT_EQ(manager->_currentDateTime, "");
    EXPECT_EQ(manager->getCurrentTimeNow(), "");
    // 0 stands for no date. decodeDateNumber(0) is not valid, so it cannot pass for a day.
    EXPECT_EQ(manager->getCurrentDateNow(), 0);
    EXPECT_FALSE(manager->lastFetchSucceeded);
}

TEST_F(TimeManagerTest, TheFirstInstanceSurvivesSceneLoadsAndLaterCopiesRemoveThemselves) {
    serverDate = kDecember18;
    ASSERT_TRUE(scenes->loadSceneNow("StartUp"));
    frames(2);
    game::TimeManager* first = game::TimeManager::sharedInstance(*engine);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->gameObject().isPersistent());
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu")); // carries a TimeManager of its own
    // Gives the menu's own TimeManager the frames to start, find that an instance exists and
    // destroy its object.
    frames(2);
    EXPECT_EQ(game::TimeManager::sharedInstance(*engine), first);
    int managers = 0;
    engine->forEachObject(
        [&](eng::GameObject& o) { managers += o.getComponent<game::TimeManager>() ? 1 : 0; });
    EXPECT_EQ(managers, 1) << "the menu's copy destroyed its object";
    EXPECT_EQ(null->requestCount(), 2)
        << "the start-up fetch and the menu's daily event; the copy fetched nothing";
}

TEST_F(TimeManagerTest, EachEngineHasItsOwnInstance) {
    makeTimeManager();
    {
        eng::Engine other(game_test::gameRegistry());
        // The fixture's engine has an instance at this moment, so a single global pointer would
        // give a non-null answer here.
        EXPECT_EQ(game::TimeManager::sharedInstance(other), nullptr);
    }
    frames(1); // the fixture's engine is the current one again
    EXPECT_NE(game::TimeManager::sharedInstance(*engine), nullptr);
}

TEST(ServerTimeText, DateNumbersAndTheirDates) {
    EXPECT_EQ(game::dateNumberOf("12-18-2025"), 12182025);
    EXPECT_EQ(game::dateNumberOf("01-05-2025"), 1052025);
    // Month and day need two digits and the separators must be dashes. Other texts give no number
    // rather than a guess.
    EXPECT_EQ(game::dateNumberOf("1-5-2025"), std::nullopt);
    EXPECT_EQ(game::dateNumberOf("12/18/2025"), std::nullopt);
    EXPECT_EQ(game::dateNumberOf(""), std::nullopt);
    // The last four digits are the year. The 105 before them splits into month 1 and day 05.
    EXPECT_EQ(game::decodeDateNumber(1052025), (game::CalendarDate{2025, 1, 5}));
    EXPECT_EQ(game::decodeDateNumber(12312025), (game::CalendarDate{2025, 12, 31}));
    // As plain numbers the order is the other way round, 12312025 being larger than 1012026, so
    // dates are decoded before they are compared.
    EXPECT_LT(game::decodeDateNumber(12312025), game::decodeDateNumber(1012026)) << "across a year end";
    EXPECT_FALSE(game::decodeDateNumber(0).valid());
    EXPECT_FALSE(game::decodeDateNumber(13012025).valid());
}

/// Through the real web client, against a loopback server of the test's own.
class TimeManagerOverHttp : public game_test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        eng::WebRequestOptions options;
        // Short, so that the slow server's test ends soon, yet ample for an answer from the same
        // machine.
        options.totalTimeoutSeconds = 0.5;
        options.loopbackOnly = true;
        web = std::make_unique<eng::WebRequests>(std::make_unique<eng::CurlWebTransport>(), options);
        engine->addSystem(web.get());
    }
    void TearDown() override {
        // The engine holds a plain pointer to `web`, so the base tear-down comes before `web` is
        // destroyed.
        GameFixture::TearDown();
        web.reset();
    }
    /// Runs frames (of real time, so the transfer can proceed) until no fetch runs.
    int framesWhileFetching(game::TimeManager* manager) {
        int n = 0;
        // The first frame starts the manager and with it the fetch. Testing fetchesRunning before
        // that frame would find 0 and end at once. The limit of 2000 rounds, at 5 ms or more each,
        // gives up after ten seconds at the earliest.
        do {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++n;
        } while (manager->fetchesRunning > 0 && n < 2000);
        return n;
    }
    ScopedTimeZone zone{"UTC-1"};
    std::unique_ptr<eng::WebRequests> web;
};

TEST_F(TimeManagerOverHttp, ReadsTheDateHeaderOfARealAnswer) {
    test_support::LoopbackHttpServer server(
        [](const std::string&) { return test_support::HttpReply::withDate(kDecember18); });
    // The address must be in the config before the manager's first frame, which sends the request.
    engine->setConfig(eng::Json{{"timeSource", {{"url", server.url()}}}});
    auto* manager = engine->createObject("TimeManager")->addComponent<game::TimeManager>();
    framesWhileFetching(manager);
    // The fixture's zone is one hour ahead, so 09:15:19 in the header is stored as 10:15:19.
    EXPECT_EQ(manager->_currentDateTime, "12-18-2025/10:15:19");
}

TEST_F(TimeManagerOverHttp, ASlowServerTimesOutWhileFramesGoOn) {
    test_support::LoopbackHttpServer server([](const std::string&) {
        test_support::HttpReply r = test_support::HttpReply::withDate(kDecember18);
        r.delaySeconds = 20;
        return r;
    });
    engine->setConfig(eng::Json{{"timeSource", {{"url", server.url()}}}});
    auto* manager = engine->createObject("TimeManager")->addComponent<game::TimeManager>();
    const int n = framesWhileFetching(manager);
    // The 0.5 second timeout with sleeps of 5 ms has room for up to about 100 frames. A frame that
    // blocked on the request would leave just a few.
    EXPECT_GT(n, 20) << "frames kept running while the request waited";
    EXPECT_EQ(manager->_currentDateTime, "");
    EXPECT_FALSE(manager->lastFetchSucceeded);
}

TEST_F(TimeManagerOverHttp, ARefusedConnectionStoresNothing) {
    engine->setConfig(eng::Json{
        {"timeSource",
         {{"url",
           "http://127.0.0.1:" + std::to_string(test_support::LoopbackHttpServer::closedPort()) + "/"}}}});
    auto* manager = engine->createObject("TimeManager")->addComponent<game::TimeManager>();
    framesWhileFetching(manager);
    EXPECT_EQ(manager->_currentDateTime, "");
    EXPECT_FALSE(manager->lastFetchSucceeded);
}

} // namespace
