/*
 * Parses one fixed-width HTTP date into a UTC time point, or nothing. The length and separators
 * are checked first, then each field is read at its fixed offset, and the calendar has the last
 * word on the day and its weekday name.
 */
#include "engine/platform/http_date.h"

#include <array>
#include <string_view>

namespace eng {

namespace {

// Sunday comes first because the index is compared with weekday::c_encoding(), where Sunday is 0.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The index counts from 0, so parseHttpDate adds 1: "Nov" is at 10 and becomes month 11.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// The decimal number of text[at, at + count) when it is all digits, else -1.
int digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

template <size_t N>
int indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": every field has a fixed width and place.
    constexpr std::string_view kShape = "ddd, dd MMM yyyy HH:mm:ss GMT";
    // The size test must stay first: it guarantees the 29 characters that the fixed offsets here
    // and below rely on.
    if (text.size() != kShape.size() || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    const int dayName = indexOf(kDays, text.substr(0, 3));
    const int month = indexOf(kMonths, text.substr(8, 3));
    const int day = digits(text, 5, 2);
    const int year = digits(text, 12, 4);
    const int hour = digits(text, 17, 2);
    const int minute = digits(text, 20, 2);
    const int second = digits(text, 23, 2);
    // A field with a non-digit arrives as -1 and fails here. A day above the month's length passes
    // and is left to date.ok(), which refuses 31 Nov.
    if (dayName < 0 || month < 0 || day < 1 || year < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month + 1)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    const sys_days days(date);
    // 06 Nov 1994 was a Sunday, so "Sun" gives 0 on both sides, while "Mon" gives 1 and is
    // refused.
    if (weekday(days).c_encoding() != static_cast<unsigned>(dayName)) {
        return std::nullopt;
    }
    return sys_seconds(days) + hours(hour) + minutes(minute) + seconds(second);
}

} // namespace eng
