/*
 * Computes the pixel rectangles of anchored, stretched, nested and scaled elements for several
 * window sizes and compares them with values worked out by hand. Layout numbers are canvas units
 * measured with y downwards, and the canvas scale factor turns them into pixels. The last test
 * checks that factor alone in each scale mode used here.
 */
#include "ui_test_support.h"

using namespace eng;
using namespace ui_test;

namespace {

class UiLayout : public UiFixture {};

TEST_F(UiLayout, AnchoredAndNestedRectsFollowTheWindowSize) {
    GameObject* root = canvas("HUD");
    GameObject* topRight = box("TopRight", root, {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {200, 100});
    // Stretched with margins 20 left/right and 40 top/bottom.
    GameObject* panel = box("Panel", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -80});
    // Full width of the panel less 10 each side, 50 high, 10 above the panel's bottom.
    GameObject* footer = box("Footer", panel, {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 50});
    GameObject* badge = centred("Badge", panel, {100, 0}, {40, 40});
    // Scaling acts around the pivot, here the centre: 40 units become 80, so the left edge is 100
    // - 40 = 60 units right of the panel's centre.
    badge->transform().setLocalScale({2, 2, 1});
    GameObject* label = engine.createObject("Label", footer); // no layout: fills the footer

    struct Case {
        int width, height;
        float scale;
    };
    for (const Case& c :
         {Case{1280, 720, 1.0f}, Case{1920, 1080, 1.5f}, Case{1080, 1920, 1080.0f / 1280.0f}}) {
        const float s = c.scale;
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_FLOAT_EQ(root->getComponent<Canvas>()->scaleFactor(c.width, c.height), s) << at;
        expectRect(*ui.rectOf(*root, c.width, c.height), {0, 0, w, h}, at + " canvas");
        expectRect(*ui.rectOf(*topRight, c.width, c.height), {w - 210 * s, 10 * s, 200 * s, 100 * s},
                   at + " top right");
        expectRect(*ui.rectOf(*panel, c.width, c.height), {20 * s, 40 * s, w - 40 * s, h - 80 * s},
                   at + " panel");
        // The panel's bottom is at h - 40 s. The footer ends 10 units above it and is 50 high, so
        // its top is at h - 100 s.
        expectRect(*ui.rectOf(*footer, c.width, c.height), {30 * s, h - 100 * s, w - 60 * s, 50 * s},
                   at + " footer");
        expectRect(*ui.rectOf(*label, c.width, c.height), {30 * s, h - 100 * s, w - 60 * s, 50 * s},
                   at + " label fills its parent");
        expectRect(*ui.rectOf(*badge, c.width, c.height), {w / 2 + 60 * s, h / 2 - 40 * s, 80 * s, 80 * s},
                   at + " scaled badge");
    }
    // Explicit numbers at the reference size, as a designer would read them.
    expectRect(*ui.rectOf(*topRight, 1280, 720), {1070, 10, 200, 100}, "top right");
    expectRect(*ui.rectOf(*footer, 1280, 720), {30, 620, 1220, 50}, "footer");
}

TEST_F(UiLayout, TransformOffsetMovesTheRectAndItsChildren) {
    GameObject* root = canvas("HUD");
    GameObject* dialog = centred("Dialog", root, {0, 0}, {400, 300});
    GameObject* ok = box("Ok", dialog, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -20}, {120, 40});
    dialog->transform().setLocalPosition({0, -1000, 0}); // slid up off screen by an animation
    // The transform offset is in canvas units too: -1000 x 1.5 = -1500 pixels, added to the
    // resting top of 315.
    expectRect(*ui.rectOf(*dialog, 1920, 1080), {660, 315 - 1500, 600, 450}, "dialog");
    // From the dialog's top: 450 down to its bottom, 30 up for the 20-unit gap, 60 up for the
    // button's height.
    expectRect(*ui.rectOf(*ok, 1920, 1080), {870, 315 - 1500 + 450 - 30 - 60, 180, 60}, "button moves along");
    EXPECT_FALSE(ui.rectOf(*engine.createObject("Loose"), 1280, 720)) << "outside any canvas";
}

TEST_F(UiLayout, ScaleModes) {
    Canvas* c = canvas("HUD")->getComponent<Canvas>();
    c->scaleMode = CanvasScaleMode::MatchWidthOrHeight;
    struct Case {
        float match;
        int width, height;
        float expected;
    };
    // At match 0 the width ratio counts, at 1 the height ratio. Halfway the result is their
    // geometric mean: sqrt(0.84375 x 2.6667) = 1.5, where a plain average would give about 1.76.
    for (const Case& k : {Case{0.0f, 1080, 1920, 0.84375f}, Case{1.0f, 1080, 1920, 1920.0f / 720.0f},
                          Case{0.5f, 1080, 1920, 1.5f}, Case{0.5f, 2560, 1440, 2.0f}}) {
        c->match = k.match;
        EXPECT_NEAR(c->scaleFactor(k.width, k.height), k.expected, 1e-4) << "match " << k.match;
    }
    c->scaleMode = CanvasScaleMode::ConstantPixelSize;
    c->constantScale = 2.0f;
    EXPECT_FLOAT_EQ(c->scaleFactor(640, 480), 2.0f);
    c->constantScale = -1.0f;
    EXPECT_FLOAT_EQ(c->scaleFactor(640, 480), 1.0f) << "a broken scale falls back to 1";
    c->scaleMode = CanvasScaleMode::ShrinkToFit;
    EXPECT_GT(c->scaleFactor(0, 0), 0.0f) << "a zero-sized window still gives a usable scale";
}

} // namespace
