/*
 * Checks percentiles, mean and maximum of a sample collection, including the empty one, which
 * answers 0.
 */
#include "engine/core/sample_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleStats, PercentilesAreNearestRanksOfTheSortedSamples) {
    eng::SampleStats s;
    EXPECT_EQ(s.percentile(50), 0.0) << "no samples";
    EXPECT_EQ(s.max(), 0.0);
    // 1..100 in a scrambled order.
    for (int i = 0; i < 100; ++i) {
        s.add(double((i * 37) % 100 + 1));
    }
    struct Case {
        double percent;
        double expected;
    };
    // The rank is rounded up and kept within the samples: 99.5 percent of 100 gives rank 100, and
    // 0 and 150 percent give the first and the last.
    const Case cases[] = {{0, 1}, {1, 1}, {50, 50}, {90, 90}, {99, 99}, {99.5, 100}, {100, 100}, {150, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.percentile(c.percent), c.expected) << c.percent;
    }
    EXPECT_DOUBLE_EQ(s.mean(), 50.5);
    s.add(1000); // a late outlier is taken in
    EXPECT_EQ(s.max(), 1000);
    // With 101 samples the rank is 99.99, rounded up to 100, just below the outlier.
    EXPECT_EQ(s.percentile(99), 100);
}

TEST(SampleStats, OneSampleIsEveryPercentile) {
    eng::SampleStats s;
    s.add(2.5);
    EXPECT_EQ(s.percentile(0), 2.5);
    EXPECT_EQ(s.percentile(50), 2.5);
    EXPECT_EQ(s.percentile(100), 2.5);
}

} // namespace
