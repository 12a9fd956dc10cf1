#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace eng {

/// Reads an HTTP date in its fixed form, exactly "ddd, dd MMM yyyy HH:mm:ss GMT" with English day and
/// month abbreviations ("Sun, 06 Nov 1994 08:49:37 GMT"), as a moment in universal time. Anything
/// else gives nothing: other forms, other letter case, surrounding blanks, an impossible date or
/// time, a year 0000, or a day name that does not fit the date. A pure function of its input.
std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text);

} // namespace eng
