#pragma once
#include "engine/platform/null_web_transport.h"
#include "engine/platform/web_requests.h"
#include "game/daily/time_manager.h"
#include "game/support/game_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <time.h>

namespace daily_test {

/// Sets TZ for the life of the guard, then puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

/// The HTTP date of a moment in universal time ("Thu, 18 Dec 2025 09:15:19 GMT").
inline std::string httpDate(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_days day = year(y) / month(mo) / std::chrono::day(d);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[weekday(day).c_encoding()],
                  d, kMonths[mo - 1], y, h, mi, s);
    return text;
}

inline eng::WebResponse dateAnswer(const std::string& date) {
    eng::WebResponse r;
    r.completed = true;
    r.status = 200;
    r.headers = {{"Date", date}};
    return r;
}

/// The game's engine with a web service whose null transport answers with `serverDate` (the
/// "date" header of every answer; empty: the request fails), in universal time on a device in UTC.
class DailyFixture : public game_test::GameFixture {
protected:
    static constexpr const char* kTimeSource = "https://time.example/";

    void SetUp() override {
        GameFixture::SetUp();
        engine->setConfig(eng::Json{{"timeSource", {{"url", kTimeSource}}}});
        auto transport = std::make_unique<eng::NullWebTransport>([this](const std::string&) {
            return serverDate.empty() ? eng::WebResponse::failure(eng::WebError::Network, "offline")
                                      : dateAnswer(serverDate);
        });
        null = transport.get();
        web = std::make_unique<eng::WebRequests>(std::move(transport));
        engine->addSystem(web.get());
    }
    void TearDown() override {
        GameFixture::TearDown();
        web.reset();
    }
    /// What the time source says from now on (the device is in UTC, so it is also the local time).
    void setServerTime(int y, unsigned mo, unsigned d, int h, int mi, int s) {
        serverDate = httpDate(y, mo, d, h, mi, s);
    }
    /// Runs `seconds` of frames of `step` seconds each.
    void runSeconds(double seconds, double step = kFrame) {
        for (double t = 0; t < seconds - 1e-9; t += step) {
            engine->runFrame(step);
        }
    }
    /// A kept TimeManager made in code, started (its first fetch answered).
    game::TimeManager* makeTimeManager() {
        eng::GameObject* o = engine->createObject("TimeManager");
        auto* manager = o->addComponent<game::TimeManager>();
        frames(2);
        return manager;
    }

    ScopedTimeZone utc{"UTC0"};
    std::string serverDate;
    eng::NullWebTransport* null = nullptr;
    std::unique_ptr<eng::WebRequests> web;
};

} // namespace daily_test
