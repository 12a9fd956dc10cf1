#include "engine/platform/http_date.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono;

sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

TEST(HttpDate, ReadsTheFixedFormAsUniversalTime) {
    struct Case {
        const char* text;
        sys_seconds expected;
    };
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
        {"Thu, 18 Dec 2025 09:15:19 GMT", at(2025, 12, 18, 9, 15, 19)},
        {"Thu, 01 Jan 1970 00:00:00 GMT", at(1970, 1, 1, 0, 0, 0)},
        {"Thu, 29 Feb 2024 23:59:59 GMT", at(2024, 2, 29, 23, 59, 59)},
        {"Fri, 31 Dec 9999 23:59:59 GMT", at(9999, 12, 31, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        auto parsed = eng::parseHttpDate(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(HttpDate, RefusesEverythingButTheExactPattern) {
    const char* bad[] = {
        "",
        "Thu, 18 Dec 2025 09:15:19",        // no zone
        "Thu, 18 Dec 2025 09:15:19 UTC",    // other zone
        "Thu, 18 Dec 2025 09:15:19 gmt",    // letter case
        "thu, 18 Dec 2025 09:15:19 GMT",    // letter case
        "Thu, 18 DEC 2025 09:15:19 GMT",    // letter case
        " Thu, 18 Dec 2025 09:15:19 GMT",   // leading blank
        "Thu, 18 Dec 2025 09:15:19 GMT ",   // trailing blank
        "Thu, 8 Dec 2025 09:15:19 GMT",     // one-digit day
        "Thursday, 18-Dec-25 09:15:19 GMT", // the obsolete RFC 850 form
        "Thu Dec 18 09:15:19 2025",         // the asctime form
        "Fri, 18 Dec 2025 09:15:19 GMT",    // the day name does not fit the date
        "Thu, 32 Dec 2025 09:15:19 GMT",    // no such day
        "Fri, 29 Feb 2025 09:15:19 GMT",    // not a leap year
        "Thu, 18 Dec 2025 24:00:00 GMT",    // hour
        "Thu, 18 Dec 2025 09:60:19 GMT",    // minute
        "Thu, 18 Dec 2025 09:15:60 GMT",    // leap second
        "Sat, 00 Jan 2000 09:15:19 GMT",    // day 0
        "Mon, 01 Jan 0000 00:00:00 GMT",    // year 0
        "Thu, 18 Dec +025 09:15:19 GMT",    // sign in a number
        "Thu, 18 Dec 2025 09:15:1\x00 GMT", // a NUL inside (shortened by the literal)
        "Thu, 18 Dec 2025 09-15-19 GMT",    // separators
        "Thu; 18 Dec 2025 09:15:19 GMT",    // separators
        "Xyz, 18 Dec 2025 09:15:19 GMT",    // unknown day
        "Thu, 18 Dek 2025 09:15:19 GMT",    // unknown month
    };
    for (const char* text : bad) {
        EXPECT_FALSE(eng::parseHttpDate(text).has_value()) << '"' << text << '"';
    }
    // Embedded NULs are part of the text, not its end.
    std::string withNul = "Thu, 18 Dec 2025 09:15:19 GMT";
    withNul[20] = '\0';
    EXPECT_FALSE(eng::parseHttpDate(withNul).has_value());
}

} // namespace
