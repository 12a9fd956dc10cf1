/*
 * Asks the UI system which object lies under a window position and compares the answer with
 * overlapping boxes whose extents are known. The first test switches objects, images and canvases
 * off one after another, each step exposing what lies beneath, so its checks depend on their
 * order. The second test shows that the answer follows the window size.
 */
#include "ui_test_support.h"

using namespace eng;
using namespace ui_test;

namespace {

class UiHitTest : public UiFixture {};

TEST_F(UiHitTest, TopMostFirstAndOnlyLiveTargets) {
    // Created first but sorted above the other canvas.
    GameObject* top = canvas("Top", 5);
    GameObject* overlay = centred("Overlay", top, {-400, 0}, {100, 100});
    GameObject* base = canvas("Base", 0);
    // Stretched over the whole canvas, so it catches every probe that nothing above it takes.
    GameObject* back = box("Back", base, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    GameObject* left = centred("Left", base, {0, 0}, {200, 200});       // x 540..740
    GameObject* right = centred("Right", base, {50, 0}, {200, 200});    // x 590..790, a later sibling
    GameObject* kid = centred("Kid", right, {0, 0}, {20, 20});          // the centre of Right
    GameObject* caption = centred("Caption", base, {-90, 0}, {40, 40}); // a text over Left
    caption->addComponent<Label>()->text = "label";
    // With its image off, only the label could catch a pointer here.
    caption->getComponent<UiImage>()->setEnabled(false);

    EXPECT_EQ(ui.hitTest(240, 360), overlay) << "higher sort order is on top";
    EXPECT_EQ(ui.hitTest(600, 360), right) << "later sibling over earlier";
    EXPECT_EQ(ui.hitTest(690, 360), kid) << "child over parent";
    EXPECT_EQ(ui.hitTest(560, 360), left);
    EXPECT_EQ(ui.hitTest(550, 360), left) << "texts do not catch pointers by default";
    caption->getComponent<Label>()->raycastTarget = true;
    EXPECT_EQ(ui.hitTest(550, 360), caption);
    // The caption spans x 530 to 570 and would now also catch the probes at 560 below.
    caption->setActive(false);

    right->setActive(false);
    EXPECT_EQ(ui.hitTest(600, 360), left) << "inactive objects are ignored";
    left->getComponent<UiImage>()->setEnabled(false);
    EXPECT_EQ(ui.hitTest(560, 360), back) << "a disabled image is not a target";
    // The image is enabled again so that the next check depends on the raycast flag alone.
    left->getComponent<UiImage>()->setEnabled(true);
    left->getComponent<UiImage>()->raycastTarget = false;
    EXPECT_EQ(ui.hitTest(560, 360), back) << "nor is one that is not a raycast target";
    top->getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(ui.hitTest(240, 360), back) << "a disabled canvas is not hit";
    base->setActive(false);
    EXPECT_EQ(ui.hitTest(240, 360), nullptr);
}

TEST_F(UiHitTest, WindowSizeMattersForHits) {
    GameObject* root = canvas("HUD");
    GameObject* corner = box("Corner", root, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100});
    ui.setScreenSize(1920, 1080);
    // At scale 1.5 the box covers x 1770 to 1920 and y 930 to 1080. At 1280x720 it covers 1180 to
    // 1280 and 620 to 720, which is where the second point lies.
    EXPECT_EQ(ui.hitTest(1900, 1060), corner);
    EXPECT_EQ(ui.hitTest(1260, 700), nullptr);
    ui.setScreenSize(1280, 720);
    EXPECT_EQ(ui.hitTest(1260, 700), corner);
}

} // namespace
