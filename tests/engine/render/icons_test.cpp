/*
 * Draws every icon and checks its pixels, then checks name lookup and the size limits. The loops
 * run up to Icon::Count, so an icon added before that entry is tested without further changes
 * here.
 */
#include "engine/render/icons.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(Icons, EveryIconIsAntiAliasedWhiteOnTransparentAndDistinct) {
    std::vector<std::vector<uint8_t>> alphas;
    for (int i = 0; i < static_cast<int>(eng::Icon::Count); ++i) {
        const auto icon = static_cast<eng::Icon>(i);
        SCOPED_TRACE(std::string(eng::iconName(icon)));
        const eng::Image image = eng::generateIcon(icon, 64);
        ASSERT_TRUE(image.valid());
        ASSERT_EQ(image.width, 64);
        std::vector<uint8_t> alpha;
        int solid = 0, partial = 0;
        for (size_t p = 0; p < image.rgba.size(); p += 4) {
            EXPECT_EQ(image.rgba[p], 255);
            const uint8_t a = image.rgba[p + 3];
            alpha.push_back(a);
            solid += a == 255;
            partial += a > 0 && a < 255;
        }
        const int total = 64 * 64;
        // Of 4096 pixels, more than 204 and fewer than 3276 must be fully opaque.
        EXPECT_GT(solid, total / 20) << "too little ink";
        EXPECT_LT(solid, total * 4 / 5) << "nearly a filled square";
        EXPECT_GT(partial, 20) << "edges are not anti-aliased";
        // The border row stays clear so icons do not touch their neighbours.
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(alpha[x], 0);
        alphas.push_back(std::move(alpha));
    }
    // A set keeps equal entries once, so two icons with the same alpha pixels would make it
    // smaller than the list.
    EXPECT_EQ(std::set<std::vector<uint8_t>>(alphas.begin(), alphas.end()).size(), alphas.size());
}

TEST(Icons, NamesRoundTripAndSizesAreClamped) {
    for (int i = 0; i < static_cast<int>(eng::Icon::Count); ++i) {
        const auto icon = static_cast<eng::Icon>(i);
        EXPECT_FALSE(eng::iconName(icon).empty());
        EXPECT_EQ(eng::iconFromName(eng::iconName(icon)), icon);
    }
    // Count doubles as the "not found" answer, so callers must check for it before using the
    // result as an icon.
    EXPECT_EQ(eng::iconFromName("no_such_icon"), eng::Icon::Count);
    // Sizes are held to 8..1024 instead of failing: 0 gives 8 and 100000 gives 1024.
    EXPECT_EQ(eng::generateIcon(eng::Icon::Play, 0).width, 8);
    EXPECT_EQ(eng::generateIcon(eng::Icon::Play, 100000).width, 1024);
}

} // namespace
