/*
 * Builds time spans from milliseconds, clock parts or strict time-of-day text, and prints them as
 * a countdown or in full.
 */
#include "game/daily/time_span.h"

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace game {

namespace {
/// One or two decimal digits from text[at], advancing `at`; -1 when there are none.
int readNumber(std::string_view text, size_t& at) {
    int value = 0;
    size_t start = at;
    // Stops after two digits, so "123:0:0" leaves the 3 where a colon is required and the parse
    // fails.
    while (at < text.size() && at - start < 2 && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at == start ? -1 : value;
}
} // namespace

TimeSpan TimeSpan::fromMilliseconds(double ms) {
    // Rounds to the nearest millisecond, halves away from zero: 1.5 gives 2 and -1.5 gives -2.
    return {static_cast<int64_t>(std::llround(ms))};
}

TimeSpan TimeSpan::fromHms(int hours, int minutes, int seconds) {
    // Widened before multiplying, because 600 hours are already 2,160,000,000 ms, more than a
    // 32-bit int holds.
    return {(static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds) * 1000};
}

std::optional<TimeSpan> TimeSpan::parseTimeOfDay(std::string_view text) {
    size_t at = 0;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':') {
                return std::nullopt;
            }
            ++at;
        }
        parts[i] = readNumber(text, at);
        if (parts[i] < 0) {
            return std::nullopt;
        }
    }
    // Anything left after the seconds, even a space, rejects the whole text.
    if (at != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return fromHms(parts[0], parts[1], parts[2]);
}

std::string TimeSpan::countdownText() const {
    if (milliseconds <= 0) {
        return "00:00:00";
    }
    // Adding 999 before the division rounds up: 1001 ms becomes 2000 ms, and 1 ms still shows as
    // one second.
    const TimeSpan whole{(milliseconds + 999) / 1000 * 1000};
    return fmt::format("{:02}:{:02}:{:02}", whole.hours(), whole.minutes(), whole.seconds());
}

std::string TimeSpan::text() const {
    // The sign is split off first so the remainders stay positive: -1500 ms gives "-00:00:01.500".
    // Hours do not wrap at 24 here, unlike in hours().
    const int64_t whole = std::llabs(milliseconds);
    std::string out = fmt::format("{}{:02}:{:02}:{:02}", milliseconds < 0 ? "-" : "", whole / 3'600'000,
                                  whole / 60'000 % 60, whole / 1000 % 60);
    if (whole % 1000 != 0) {
        out += fmt::format(".{:03}", whole % 1000);
    }
    return out;
}

} // namespace game

namespace eng {
void FieldCodec<game::TimeSpan>::fromJson(const Json& j, game::TimeSpan& t, LoadContext&) {
    auto parsed = j.is_string() ? game::TimeSpan::parseTimeOfDay(j.get<std::string>()) : std::nullopt;
    if (!parsed) {
        throw FieldError("expected a time of day such as \"18:00:00\"");
    }
    // Reached only after a successful parse, so a rejected value leaves the target unchanged.
    t = *parsed;
}
} // namespace eng
