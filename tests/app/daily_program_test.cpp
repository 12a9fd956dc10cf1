/*
 * Tests the daily reward and the evening event by running the program against a loopback server
 * that answers with a date the test sets. Each test calls serverSays() first if it needs another
 * date, then runs a script with runMenu() and reads the printed replies through fieldsOf(),
 * labelOf() and prefsOf(). Runs within one test share saved data, so a reward claimed in one run
 * is still claimed in the next.
 */
#include "app/program_runner.h"
#include "support/loopback_http_server.h"

#include <mutex>

namespace {

using namespace program_test;

/// The program on a time source of the test's own: a loopback server whose "date" the test chooses.
class DailyProgram : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        json edition = json::parse(std::ifstream(BUSGAME_SOURCE_DIR "/assets/config/edition.json"));
        // The server is a member and already exists here, so its address can go into the settings
        // copy.
        edition["timeSource"]["url"] = server.url("/time");
        std::ofstream(dir / "edition.json") << edition.dump();
    }
    void serverSays(const std::string& date) {
        // The server's handler reads the same string under this lock, and may do so while the test
        // is changing it.
        std::lock_guard lock(m_mutex);
        m_date = date;
    }
    /// Runs `script` after the main menu has opened and the first time checks have ended.
    RunResult runMenu(const std::string& script) {
        // The time zone is pinned to UTC, so the hours expected below hold whatever the machine's
        // own zone.
        return run("wait 2\nweb-wait\nframes 2\n" + script, "--config " + (dir / "edition.json").string(),
                   "TZ=UTC0");
    }
    // Counts matching components over all get replies in printed order, from zero: after two gets
    // of an object with one such component, nth = 1 is the second reply. If none is found the test
    // is marked failed but goes on with an empty object.
    static json fieldsOf(const RunResult& r, const std::string& type, size_t nth = 0) {
        size_t seen = 0;
        for (const json& g : ofType(r, "get")) {
            for (const json& c : g["components"]) {
                if (c["type"] == type && seen++ == nth) {
                    return c["fields"];
                }
            }
        }
        ADD_FAILURE() << "no " << type << " in " << r.raw;
        return json::object();
    }
    static std::string labelOf(const RunResult& r, const std::string& path) {
        for (const json& g : ofType(r, "get")) {
            if (g["path"] == path) {
                for (const json& c : g["components"]) {
                    if (c["type"] == "Text") {
                        return c["fields"]["text"];
                    }
                }
            }
        }
        ADD_FAILURE() << "no label " << path;
        return "";
    }
    // Takes the last prefs reply; without one, the empty object makes the comparisons on its keys
    // fail.
    static json prefsOf(const RunResult& r) {
        auto all = ofType(r, "prefs");
        return all.empty() ? json::object() : all.back()["values"];
    }

    static constexpr const char* kClaim = "Menu/Canvas/MainMenuPanel/DailyPanel/RewardCard/ClaimButton";
    static constexpr const char* kEventLabel =
        "Menu/Canvas/MainMenuPanel/DailyPanel/EventCard/EventButton/Label";

    // The mutex and the date stand before the server because members are destroyed in reverse
    // order: the server, whose handler uses both, must go first.
    std::mutex m_mutex;
    std::string m_date = "Thu, 18 Dec 2025 10:00:00 GMT";
    test_support::LoopbackHttpServer server{[this](const std::string&) {
        std::lock_guard lock(m_mutex);
        return test_support::HttpReply::withDate(m_date);
    }};
};

TEST_F(DailyProgram, ClaimThenRestartTheSameDayAndALaterDay) {
    RunResult first =
        runMenu(std::string("get Menu/Daily\npress ") + kClaim +
                "\nweb-wait\nframes 1\nget Menu/Daily\nget Menu/Canvas/CoinsBar/Coins\nprefs\n");
    ASSERT_EQ(first.exitCode, 0) << first.raw;
    // Reply 0 was printed before the claim button was pressed, reply 1 after it.
    EXPECT_EQ(fieldsOf(first, "DailyReward", 0)["state"], "Available");
    EXPECT_EQ(fieldsOf(first, "DailyReward", 1)["state"], "Waiting");
    EXPECT_EQ(labelOf(first, "Menu/Canvas/CoinsBar/Coins"), "3000");
    json prefs = prefsOf(first);
    EXPECT_EQ(prefs["_timer"], "10:00:00");
    // Month, day and year run together as one number: 12, 18, 2025.
    EXPECT_EQ(prefs["_date"], 12182025);
    EXPECT_EQ(prefs["COINS_IN_HAND"], 3000);

    serverSays("Thu, 18 Dec 2025 15:00:00 GMT");
    RunResult sameDay = runMenu("get Menu/Daily\n");
    ASSERT_EQ(sameDay.exitCode, 0) << sameDay.raw;
    json reward = fieldsOf(sameDay, "DailyReward");
    EXPECT_EQ(reward["state"], "Waiting");
    // From the claim at 10:00 to 15:00 is 5 hours, and 23 - 5 = 18, so 18/23, about 0.783, is the
    // part still to wait.
    EXPECT_NEAR(reward["_value"].get<double>(), 18.0 / 23.0, 1e-3);

    // Friday 08:00 is only 22 hours after the claim, so the reward must come back with the new
    // date and not after a full 24 hours.
    serverSays("Fri, 19 Dec 2025 08:00:00 GMT");
    RunResult laterDay = runMenu("get Menu/Daily\n");
    ASSERT_EQ(laterDay.exitCode, 0) << laterDay.raw;
    EXPECT_EQ(fieldsOf(laterDay, "DailyReward")["state"], "Available");
}

TEST_F(DailyProgram, TheEveningEventBeforeInsideAndAfterItsWindow) {
    struct Case {
        const char* date;
        const char* state;
        const char* label;
        int secondsLeft; // -1: no countdown
    };
    // The window runs from 18:00 to 20:00 with its start included: 17:30 leaves 30 minutes to the
    // start, 18:00 leaves two hours to the end.
    const Case cases[] = {
        {"Thu, 18 Dec 2025 17:30:00 GMT", "Before", "Starting Soon : ", 30 * 60},
        {"Thu, 18 Dec 2025 18:00:00 GMT", "Inside", "Event Started! Time Remaining : ", 2 * 3600},
        {"Thu, 18 Dec 2025 20:30:00 GMT", "After", "Event is over, comeback tomorrow", -1},
    };
    for (const Case& c : cases) {
        serverSays(c.date);
        RunResult r = runMenu(std::string("get Menu/Daily\nget ") + kEventLabel + "\n");
        ASSERT_EQ(r.exitCode, 0) << r.raw;
        EXPECT_EQ(fieldsOf(r, "DailyEventTimer")["state"], c.state) << c.date;
        const std::string label = labelOf(r, kEventLabel);
        // Asserted, since the parsing below skips this many characters and must not start beyond
        // the label's end.
        ASSERT_EQ(label.substr(0, std::string(c.label).size()), c.label) << label;
        if (c.secondsLeft >= 0) {
            // The countdown runs from the frame the answer was judged: a few frames may have passed.
            int h = 0, m = 0, sec = 0;
            ASSERT_EQ(std::sscanf(label.c_str() + std::string(c.label).size(), "%d:%d:%d", &h, &m, &sec), 3);
            // For example, 00:29:58 gives 29 * 60 + 58 = 1798, which lies within the accepted 1795
            // to 1800.
            const int left = h * 3600 + m * 60 + sec;
            EXPECT_LE(left, c.secondsLeft) << label;
            EXPECT_GE(left, c.secondsLeft - 5) << label;
        }
    }
}

TEST_F(DailyProgram, OfflineTheGameStartsAndTheFirstRewardIsAvailable) {
    RunResult r = run("wait 2\nscene\nget Menu/Daily\n", "--offline");
    ASSERT_EQ(r.exitCode, 0) << r.raw;
    EXPECT_EQ(ofType(r, "scene").at(0)["name"], "MainMenu");
    EXPECT_EQ(fieldsOf(r, "DailyReward")["state"], "Available");
    // With no answer about the time the event cannot be judged and stays in its checking state,
    // while the reward needs no answer to be offered on fresh data.
    EXPECT_EQ(fieldsOf(r, "DailyEventTimer")["state"], "Checking");
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
