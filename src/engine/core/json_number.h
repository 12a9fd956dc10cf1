#pragma once
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

namespace eng {

/// Checked reading of numbers that come from outside (scene files, settings, console arguments):
/// a value is converted only when the target type holds it, so a huge, fractional or non-finite
/// number is refused instead of being cast (which would be undefined behaviour or a silent wrap).
namespace json_number {

/// Why a JSON value cannot become a T; empty when it can.
template <typename T>
std::string problem(const nlohmann::json& j, bool wholeFloatsAllowed = true);

/// The value as T when it is a number T holds exactly (integers: whole and within T's range; floating
/// types: finite and within T's range); nullopt otherwise. `wholeFloatsAllowed` lets an integer
/// target accept a JSON float with a whole value (`1e2` as 100).
template <typename T>
std::optional<T> as(const nlohmann::json& j, bool wholeFloatsAllowed = true);

/// The text of the range of T, as "from MIN to MAX".
template <typename T>
std::string rangeText();

// ---- implementation ------------------------------------------------------------------------------

template <typename T>
std::string rangeText() {
    if constexpr (std::is_integral_v<T>) {
        return "from " + std::to_string(std::numeric_limits<T>::lowest()) + " to " +
               std::to_string(std::numeric_limits<T>::max());
    } else {
        return "of magnitude at most " + nlohmann::json(std::numeric_limits<T>::max()).dump();
    }
}

namespace detail {
/// True when the whole number `d` lies within the integer type T ([-2^n, 2^n) or [0, 2^n)).
template <typename T>
bool wholeFits(double d) {
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lower = std::is_signed_v<T> ? -upper : 0.0;
    return d >= lower && d < upper;
}
} // namespace detail

template <typename T>
std::string problem(const nlohmann::json& j, bool wholeFloatsAllowed) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "a number type");
    if (!j.is_number()) {
        return std::is_integral_v<T> ? "expected a whole number" : "expected a number";
    }
    if constexpr (std::is_integral_v<T>) {
        const std::string range = "expected a whole number " + rangeText<T>();
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            return u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()) ? "" : range;
        }
        if (j.is_number_integer()) {
            const auto s = j.get<std::int64_t>();
            if constexpr (std::is_signed_v<T>) {
                return s >= static_cast<std::int64_t>(std::numeric_limits<T>::lowest()) &&
                               s <= static_cast<std::int64_t>(std::numeric_limits<T>::max())
                           ? ""
                           : range;
            } else {
                return s >= 0 && static_cast<std::uint64_t>(s) <= std::numeric_limits<T>::max() ? "" : range;
            }
        }
        const double d = j.get<double>();
        if (!wholeFloatsAllowed || !std::isfinite(d) || std::trunc(d) != d || !detail::wholeFits<T>(d)) {
            return range;
        }
        return "";
    } else {
        if (j.is_number_float()) {
            const double d = j.get<double>();
            if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
                return "expected a finite number " + rangeText<T>();
            }
        }
        return "";
    }
}

template <typename T>
std::optional<T> as(const nlohmann::json& j, bool wholeFloatsAllowed) {
    if (!problem<T>(j, wholeFloatsAllowed).empty()) {
        return std::nullopt;
    }
    if constexpr (std::is_integral_v<T>) {
        if (j.is_number_float()) {
            return static_cast<T>(j.get<double>());
        }
    }
    return j.get<T>();
}

} // namespace json_number
} // namespace eng
