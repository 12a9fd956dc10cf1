/*
 * Computes statistics over the samples, sorting them in place only when a percentile is asked for
 * after an add.
 */
#include "engine/core/sample_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eng {

void SampleStats::sort() const {
    if (!m_sorted) {
        std::sort(m_values.begin(), m_values.end());
        m_sorted = true;
    }
}

double SampleStats::percentile(double percent) const {
    if (m_values.empty()) {
        return 0.0;
    }
    sort();
    const double share = std::clamp(percent, 0.0, 100.0) / 100.0;
    const auto rank = static_cast<size_t>(std::ceil(share * double(m_values.size())));
    // Ranks count from 1: 50 % of 4 samples gives rank 2, index 1; 0 % gives rank 0, raised to 1.
    return m_values[std::clamp<size_t>(rank, 1, m_values.size()) - 1];
}

double SampleStats::mean() const {
    if (m_values.empty()) {
        return 0.0;
    }
    return std::accumulate(m_values.begin(), m_values.end(), 0.0) / double(m_values.size());
}

} // namespace eng
