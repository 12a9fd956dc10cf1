#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// A calendar date and time of day on the device's clock face.
struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

/// A calendar date, ordered by year, then month, then day.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const CalendarDate&) const = default;
    bool valid() const;
};

/// The moment in the device's local time zone (TZ is read again at every call).
std::optional<LocalDateTime> toLocalDateTime(std::chrono::sys_seconds utc);

/// "MM-dd-yyyy/HH:mm:ss" with these very separators, whatever the locale.
std::string formatServerDateTime(const LocalDateTime& t);

/// The date text "MM-dd-yyyy" as one number: the digits of month, day and year in that order read as
/// a decimal (a month below 10 loses its leading zero: "01-05-2025" gives 1052025). Nothing for a
/// text of another shape.
std::optional<int> dateNumberOf(std::string_view dateText);

/// A date number back into its date: month = n div 1000000, day = (n div 10000) mod 100,
/// year = n mod 10000.
CalendarDate decodeDateNumber(int number);

} // namespace game
