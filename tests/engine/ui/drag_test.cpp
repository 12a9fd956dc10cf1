/*
 * Feeds pointer presses, moves and releases straight into the UI system and checks which drag
 * events a recording component receives. The tests cover the movement threshold, bubbling from a
 * child to the listener above it, the cancelled click and separate pointers. Positions are window
 * pixels, with the canvas centre at (640, 360).
 */
#include "ui_test_support.h"

using namespace eng;
using namespace ui_test;

namespace {

class UiDrag : public UiFixture {};

TEST_F(UiDrag, DeltasReachTheListenerAfterTheThreshold) {
    GameObject* root = canvas("UI");
    GameObject* pad = centred("Pad", root, {0, 0}, {400, 400});
    auto* rec = pad->addComponent<DragRecorder>();
    GameObject* knob = centred("Knob", pad, {0, 0}, {50, 50}); // a child without its own drag handler

    ui.pointerDown(640, 360);
    ui.pointerMove(643, 360); // below the 8-pixel threshold
    frames(1);
    EXPECT_TRUE(rec->events.empty());
    ui.pointerMove(660, 350);
    ui.pointerMove(670, 340);
    ui.pointerUp(670, 340);
    frames(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
    // Deltas count from the pointer's last position, not from the press: 670 - 643 = 27 and 340 -
    // 360 = -20. The 3 pixels moved below the threshold are lost.
    EXPECT_EQ(rec->total, glm::vec2(27, -20)) << "y grows downwards: this drag went up";

    rec->events.clear();
    ui.pointerDown(640, 360); // on the knob
    ui.pointerMove(640, 400);
    ui.pointerUp(640, 400);
    frames(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"begin", "drag", "end"}))
        << "drags bubble up from a child";
    (void)knob;
}

TEST_F(UiDrag, DraggingFromAButtonGoesToThePanelAndCancelsTheClick) {
    GameObject* root = canvas("UI");
    GameObject* panel = centred("Panel", root, {0, 0}, {600, 400});
    auto* rec = panel->addComponent<DragRecorder>();
    GameObject* tile = centred("Tile", panel, {0, 0}, {100, 100});
    int clicks = 0;
    tile->addComponent<Button>()->addListener([&] { ++clicks; });

    ui.pointerDown(640, 360);
    ui.pointerMove(660, 360);
    // The release is 2 pixels from the press and inside the tile (590 to 690), so only the drag
    // begun at 660 can stop the click.
    ui.pointerMove(642, 360); // back over the tile
    ui.pointerUp(642, 360);
    frames(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(rec->events.front(), "begin");
    EXPECT_EQ(rec->events.back(), "end");

    tap(640, 360);
    EXPECT_EQ(clicks, 1) << "a tap without movement still clicks";
}

TEST_F(UiDrag, TwoPointersDragIndependently) {
    GameObject* root = canvas("UI");
    auto* a = centred("A", root, {-300, 0}, {200, 200})->addComponent<DragRecorder>();
    auto* b = centred("B", root, {300, 0}, {200, 200})->addComponent<DragRecorder>();
    ui.pointerDown(340, 360, 1);
    ui.pointerDown(940, 360, 2);
    ui.pointerMove(340, 390, 1);
    ui.pointerMove(900, 360, 2);
    ui.pointerUp(340, 390, 1);
    frames(1);
    EXPECT_EQ(a->total, glm::vec2(0, 30));
    EXPECT_EQ(b->total, glm::vec2(-40, 0));
    EXPECT_EQ(a->events.back(), "end");
    // Pointer 1 ends alone; pointer 2 must keep both its drag and its capture.
    EXPECT_EQ(b->events.back(), "drag") << "pointer 2 is still down";
    EXPECT_TRUE(ui.pointerCaptured(2));
    EXPECT_FALSE(ui.pointerCaptured(1));
}

} // namespace
