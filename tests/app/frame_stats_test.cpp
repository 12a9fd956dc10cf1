#include "app/frame_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameStats, PartsOfEachFrameAddUpAndArePrintedAsPercentiles) {
    app::FrameStats stats;
    // 100 frames: the simulation takes 1..100 ms, the draw list 0.5 of a 2 ms submit, present 3 ms;
    // one last frame is a long stall in present.
    for (int i = 1; i <= 100; ++i) {
        stats.addFrame(i % 2 ? "Menu" : "Level", i + 2.0 + 3.0, 0.5, 2.0, 3.0);
    }
    stats.addFrame("Level", 1.0 + 2.0 + 500.0, 0.5, 2.0, 500.0);
    EXPECT_EQ(stats.frames(), 101u);

    const auto s = stats.summary();
    EXPECT_EQ(s["type"], "stats");
    EXPECT_EQ(s["frames"], 101);
    EXPECT_GT(s["peak_rss_mb"].get<double>(), 1.0);
    for (const char* part :
         {"frame_ms", "simulation_ms", "render_submit_ms", "draw_list_ms", "present_ms", "own_ms"}) {
        ASSERT_TRUE(s.contains(part)) << part;
        for (const char* p : {"p50", "p90", "p99", "max"}) {
            EXPECT_TRUE(s[part].contains(p)) << part << " " << p;
        }
    }
    EXPECT_DOUBLE_EQ(s["simulation_ms"]["p50"].get<double>(), 50.0) << "frame less submit and present";
    EXPECT_DOUBLE_EQ(s["simulation_ms"]["p99"].get<double>(), 99.0);
    EXPECT_DOUBLE_EQ(s["simulation_ms"]["max"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(s["own_ms"]["p50"].get<double>(), 50.5) << "simulation and the draw list";
    EXPECT_DOUBLE_EQ(s["present_ms"]["max"].get<double>(), 500.0);
    EXPECT_DOUBLE_EQ(s["present_ms"]["p99"].get<double>(), 3.0);
    EXPECT_DOUBLE_EQ(s["frame_ms"]["max"].get<double>(), 503.0);
    // Each scene has its own figures: the even frames and the stall were the level's.
    ASSERT_TRUE(s["scenes"].contains("Level") && s["scenes"].contains("Menu"));
    EXPECT_EQ(s["scenes"]["Level"]["frames"], 51);
    EXPECT_EQ(s["scenes"]["Menu"]["frames"], 50);
    EXPECT_DOUBLE_EQ(s["scenes"]["Level"]["present_ms"]["max"].get<double>(), 500.0);
    EXPECT_DOUBLE_EQ(s["scenes"]["Menu"]["simulation_ms"]["max"].get<double>(), 99.0);
    EXPECT_NE(stats.text().find("Level"), std::string::npos);
}

} // namespace
