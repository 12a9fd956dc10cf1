#pragma once
#include <climits>

namespace eng {

/// a + b, held at the ends of the int range instead of overflowing (balances, totals, counters).
constexpr int saturatingAdd(int a, int b) {
    int sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? INT_MAX : INT_MIN;
    }
    return sum;
}

/// a - b, held at the ends of the int range instead of overflowing.
constexpr int saturatingSub(int a, int b) {
    int difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? INT_MAX : INT_MIN;
    }
    return difference;
}

} // namespace eng
