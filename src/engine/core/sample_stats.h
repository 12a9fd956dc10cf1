#pragma once
#include <cstddef>
#include <vector>

namespace eng {

/// A series of measurements (frame times, say) and its order statistics.
class SampleStats {
public:
    void add(double value) {
        m_values.push_back(value);
        m_sorted = false;
    }
    void clear() { m_values.clear(); }
    size_t count() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }

    /// The value below which `percent` % of the samples lie (nearest rank: the smallest sample with
    /// at least that share at or below it); 0 without samples.
    double percentile(double percent) const;
    double max() const { return percentile(100.0); }
    double mean() const;

private:
    void sort() const;

    mutable std::vector<double> m_values;
    mutable bool m_sorted = true;
};

} // namespace eng
