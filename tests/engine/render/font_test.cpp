/*
 * Measures and lays out text with one real font and checks the results mostly against each other,
 * such as double the size giving double the width, so few numbers depend on exact glyph shapes.
 * The fixture loads the font afresh for each test and keeps the console log quiet meanwhile. The
 * UTF-8 and broken-font tests need no loaded font and run without the fixture.
 */
#include "engine/core/log.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        // A fatal failure here skips the test body, but TearDown still runs and turns console
        // logging back on.
        ASSERT_TRUE(font.loadFile(eng::kDefaultFontPath)) << "fonts-dejavu-core is part of the set-up";
    }
    void TearDown() override { eng::Log::setConsoleEnabled(true); }
    eng::Font font;
};

TEST_F(FontTest, WidthGrowsWithTextAndScalesWithSize) {
    const glm::vec2 hello = font.measure("Hello", 20.0f);
    EXPECT_GT(hello.x, 30.0f);
    EXPECT_LT(hello.x, 80.0f);
    EXPECT_FLOAT_EQ(hello.y, font.lineHeight(20.0f));
    EXPECT_GT(font.measure("Hello, world", 20.0f).x, hello.x);
    const glm::vec2 big = font.measure("Hello", 40.0f);
    EXPECT_NEAR(big.x, 2.0f * hello.x, 1.0f);
    EXPECT_NEAR(big.y, 2.0f * hello.y, 0.01f);
    EXPECT_EQ(font.measure("", 20.0f), glm::vec2(0.0f));
    EXPECT_EQ(font.measure("Hello", 0.0f), glm::vec2(0.0f));
}

TEST_F(FontTest, TrailingSpacesDoNotWidenALine) {
    EXPECT_FLOAT_EQ(font.measure("Go   ", 20.0f).x, font.measure("Go", 20.0f).x);
}

TEST_F(FontTest, WrappingKeepsLinesInsideTheWidth) {
    const std::string text = "The bus leaves the depot at dawn and stops at every corner of the town";
    const float width = 150.0f;
    const eng::TextLayout layout = font.layout(text, 16.0f, width);
    ASSERT_GT(layout.lineWidths.size(), 2u);
    for (float w : layout.lineWidths)
        EXPECT_LE(w, width);
    EXPECT_FLOAT_EQ(layout.size.y, layout.lineWidths.size() * font.lineHeight(16.0f));
    // Nothing is lost: every non-space character is placed once.
    size_t letters = 0;
    for (char c : text)
        letters += c != ' ';
    // Spaces are left out of both counts, so the check holds whether or not the layout keeps a
    // glyph for a space at a line break.
    size_t placed = 0;
    for (const eng::GlyphPlacement& g : layout.glyphs)
        placed += g.codepoint != U' ';
    EXPECT_EQ(placed, letters);
}

TEST_F(FontTest, OverlongWordIsSplitAndNewlinesBreak) {
    // There is no space to break at, so a second line can only come from cutting the word itself.
    const eng::TextLayout split = font.layout("Supercalifragilistic", 20.0f, 60.0f);
    EXPECT_GT(split.lineWidths.size(), 1u);
    for (float w : split.lineWidths)
        EXPECT_LE(w, 60.0f);
    EXPECT_EQ(font.layout("one\ntwo", 20.0f).lineWidths.size(), 2u);
    // CR LF is one break, not two, and the closing newline opens an empty last line: "one", "two"
    // and "".
    EXPECT_EQ(font.layout("one\r\ntwo\n", 20.0f).lineWidths.size(), 3u);
}

TEST_F(FontTest, AlignmentPlacesTextInsideItsRectangle) {
    eng::UiText text;
    text.rect = {100, 50, 300, 80};
    text.text = "Start";
    text.sizePx = 24.0f;
    const float width = font.measure(text.text, text.sizePx).x;
    struct Case {
        eng::TextAlign h, v;
        float firstPenX, firstBaselineY;
    };
    const float ascent = font.ascent(24.0f), height = font.lineHeight(24.0f);
    // The rectangle runs from x 100 to 400 and from y 50 to 130. The pen sits on the baseline, so
    // each expected y is the top of the line plus the ascent.
    const Case cases[] = {
        {eng::TextAlign::Start, eng::TextAlign::Start, 100.0f, 50.0f + ascent},
        {eng::TextAlign::Center, eng::TextAlign::Center, 100.0f + (300.0f - width) / 2,
         50.0f + (80.0f - height) / 2 + ascent},
        {eng::TextAlign::End, eng::TextAlign::End, 400.0f - width, 130.0f - height + ascent}};
    for (const Case& c : cases) {
        text.horizontal = c.h;
        text.vertical = c.v;
        const eng::TextLayout layout = font.layoutInRect(text);
        ASSERT_FALSE(layout.glyphs.empty());
        EXPECT_NEAR(layout.glyphs.front().pen.x, c.firstPenX, 0.01f);
        EXPECT_NEAR(layout.glyphs.front().pen.y, c.firstBaselineY, 0.01f);
    }
}

TEST(Utf8, DecodesMultiByteAndReplacesMalformedBytes) {
    EXPECT_EQ(eng::decodeUtf8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x8C"), U"A\u00E9\u20AC\U0001F68C");
    EXPECT_EQ(eng::decodeUtf8("a\xFFz"), U"a\uFFFDz");
    // Each stray byte gets its own replacement character, so two bytes give two.
    EXPECT_EQ(eng::decodeUtf8("\xE2\x82"), U"\uFFFD\uFFFD") << "truncated sequence";
    // Only the lead byte is replaced; the bracket that broke the sequence is still decoded as
    // itself.
    EXPECT_EQ(eng::decodeUtf8("\xC3("), U"\uFFFD(") << "bad continuation byte";
}

TEST(FontErrors, MissingOrDamagedFontMeasuresZeroAndLogs) {
    eng::Log::setConsoleEnabled(false);
    int errors = 0;
    const int id = eng::Log::addListener(
        [&](eng::LogLevel level, std::string_view) { errors += level == eng::LogLevel::Error; });
    eng::NullRenderer renderer({800, 600}, "/nonexistent/font.ttf");
    EXPECT_GE(errors, 1);
    EXPECT_EQ(renderer.measureText("Hello", 20.0f), glm::vec2(0.0f));

    eng::Font damaged;
    EXPECT_FALSE(damaged.loadMemory(std::vector<uint8_t>(64, 0xAB)));
    EXPECT_FALSE(damaged.loadMemory({}));
    EXPECT_EQ(damaged.measure("Hello", 20.0f), glm::vec2(0.0f));
    eng::GlyphSdf sdf;
    EXPECT_FALSE(damaged.renderSdf(U'A', 20.0f, 4, sdf));
    // The listener holds a reference to the local counter, so it has to go before the test
    // returns.
    eng::Log::removeListener(id);
    eng::Log::setConsoleEnabled(true);
}

TEST_F(FontTest, GlyphDistanceFieldIsInsideAtTheStrokeAndOutsideAtTheBorder) {
    eng::GlyphSdf sdf;
    ASSERT_TRUE(font.renderSdf(U'I', 40.0f, 5, sdf));
    ASSERT_GT(sdf.width, 10);
    ASSERT_GT(sdf.height, 20);
    EXPECT_GT(sdf.pixels[(sdf.height / 2) * sdf.width + sdf.width / 2], 128) << "centre of the stroke";
    EXPECT_LT(sdf.pixels[0], 128) << "corner of the padding";
    EXPECT_FALSE(font.renderSdf(U' ', 40.0f, 5, sdf)) << "space has no outline";
}

} // namespace
