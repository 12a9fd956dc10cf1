/*
 * Turns a UTC moment into local clock fields and then text, and packs a date text into one integer
 * that can be unpacked again.
 */
#include "game/daily/server_time_text.h"

#include <ctime>
#include <fmt/format.h>

namespace game {

bool CalendarDate::valid() const {
    using namespace std::chrono;
    // ok() also rejects days the month lacks: 29 February passes for 2024 but not for 2025.
    return year >= 1 && year <= 9999 &&
           year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                          std::chrono::day(static_cast<unsigned>(day)))
               .ok();
}

std::optional<LocalDateTime> toLocalDateTime(std::chrono::sys_seconds utc) {
    // localtime_r need not look at TZ again by itself; tzset makes a changed zone count.
    tzset();
    const std::time_t seconds = static_cast<std::time_t>(utc.time_since_epoch().count());
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        return std::nullopt;
    }
    // The C library counts years from 1900 and months from 0, so 125 and 11 become 2025 and 12.
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string formatServerDateTime(const LocalDateTime& t) {
    return fmt::format("{:02}-{:02}-{:04}/{:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour, t.minute,
                       t.second);
}

std::optional<int> dateNumberOf(std::string_view dateText) {
    if (dateText.size() != 10 || dateText[2] != '-' || dateText[5] != '-') {
        return std::nullopt;
    }
    int number = 0;
    for (size_t i = 0; i < dateText.size(); ++i) {
        if (i == 2 || i == 5) {
            continue;
        }
        if (dateText[i] < '0' || dateText[i] > '9') {
            return std::nullopt;
        }
        // Only digits and dashes are checked, so "13-45-2025" still gives 13452025.
        number = number * 10 + (dateText[i] - '0');
    }
    return number;
}

CalendarDate decodeDateNumber(int number) {
    // For 12182025 this gives year 2025, month 12 and day 1218 % 100 = 18.
    return {number % 10000, number / 1000000, number / 10000 % 100};
}

} // namespace game
