#pragma once
#include "engine/core/registry.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// A length of time in whole milliseconds; a time of day is the time since midnight.
struct TimeSpan {
    int64_t milliseconds = 0;

    static TimeSpan fromMilliseconds(double ms);
    static TimeSpan fromHms(int hours, int minutes, int seconds);
    /// Reads a time of day "H:m:s" (one or two digits each; hours 0-23, minutes and seconds 0-59),
    /// such as "18:00:00" or "23:0:0".
    static std::optional<TimeSpan> parseTimeOfDay(std::string_view text);

    double totalMilliseconds() const { return static_cast<double>(milliseconds); }
    double totalSeconds() const { return static_cast<double>(milliseconds) / 1000.0; }
    /// The hours, minutes and seconds components (within a day; negative for a negative span).
    int hours() const { return static_cast<int>(milliseconds / 3'600'000 % 24); }
    int minutes() const { return static_cast<int>(milliseconds / 60'000 % 60); }
    int seconds() const { return static_cast<int>(milliseconds / 1000 % 60); }
    /// "HH:mm:ss" of the components, each at least two digits, of the span rounded up to whole
    /// seconds (a countdown shows 00:30:00 until the first second has passed, and 00:00:00 only when it
    /// has run out); a negative span shows 00:00:00.
    std::string countdownText() const;
    /// "HH:mm:ss", or "-HH:mm:ss", with ".mmm" when there are milliseconds (the console's view).
    std::string text() const;

    TimeSpan operator-(const TimeSpan& o) const { return {milliseconds - o.milliseconds}; }
    TimeSpan operator+(const TimeSpan& o) const { return {milliseconds + o.milliseconds}; }
    auto operator<=>(const TimeSpan&) const = default;
};

} // namespace game

namespace eng {
/// Scene files and the console write time spans as texts ("18:00:00").
template <>
struct FieldCodec<game::TimeSpan> {
    static Json toJson(const game::TimeSpan& t) { return t.text(); }
    static void fromJson(const Json& j, game::TimeSpan& t, LoadContext&);
};
} // namespace eng
