#pragma once
#include <cstdint>
#include <random>

namespace eng {

/// The engine's one random source; seedable so a run can be repeated exactly.
class Random {
public:
    explicit Random(uint64_t seed = 1) : m_engine(seed) {}
    void seed(uint64_t seed) { m_engine.seed(seed); }
    /// Uniform integer in [minInclusive, maxInclusive].
    int intRange(int minInclusive, int maxInclusive) {
        if (maxInclusive <= minInclusive) {
            return minInclusive;
        }
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxInclusive) - minInclusive) + 1;
        return static_cast<int>(minInclusive + static_cast<int64_t>(m_engine() % span));
    }
    /// Uniform float in [minInclusive, maxInclusive], both ends reachable.
    double floatRange(double minInclusive, double maxInclusive) {
        double unit = static_cast<double>(m_engine() >> 11) / static_cast<double>((1ull << 53) - 1);
        return minInclusive + (maxInclusive - minInclusive) * unit;
    }
    uint64_t next() { return m_engine(); }

private:
    std::mt19937_64 m_engine;
};

} // namespace eng
