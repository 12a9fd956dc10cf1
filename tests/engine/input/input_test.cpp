/*
 * Feeds raw key, pointer, touch and pad events into an Input and checks what the game reads back
 * frame by frame. Key, button and touch events wait until advanceFrame, which turns them into the
 * down, held and up edges or touch phases of that frame, so the tests alternate between queueing
 * events and advancing. Pad axes differ: a value set on a connected pad can be read back at once.
 * Tests build their own Input, so no keys or touches carry over from one test to the next.
 */
#include "engine/core/log.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// Length in seconds of one simulated frame. The checks here count frames rather than time, so a
// press followed by two advances means one frame with the down edge and one without it.
constexpr double kFrame = 1.0 / 60.0;

// Bundles the three reads of a key so that one EXPECT_EQ compares them together and a failure
// shows the whole state, not just the flag that differed.
struct Edges {
    bool down, held, up;
    bool operator==(const Edges&) const = default;
};
// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the same
// namespace as Edges; otherwise a failure would print raw bytes.
std::ostream& operator<<(std::ostream& os, const Edges& e) {
    return os << "{down " << e.down << ", held " << e.held << ", up " << e.up << "}";
}
// The braces fill Edges by position, so the order down, held, up here must match the order of its
// fields.
Edges keyEdges(const Input& in, std::string_view key) {
    return {in.keyDown(key), in.keyHeld(key), in.keyUp(key)};
}

TEST(InputKeys, EdgesAcrossFrames) {
    Input in;
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "up"), (Edges{false, false, false}));
    in.pressKey("up");
    EXPECT_EQ(keyEdges(in, "up"), (Edges{false, false, false})) << "events take effect at the next frame";
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "up"), (Edges{true, true, false}));
    // A second press without a release between them must not produce a new down edge; the key just
    // stays held.
    in.pressKey("up"); // auto-repeat while held
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "up"), (Edges{false, true, false}));
    in.releaseKey("up");
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "up"), (Edges{false, false, true}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "up"), (Edges{false, false, false}));
    EXPECT_EQ(keyEdges(in, "down"), (Edges{false, false, false})) << "other keys are untouched";
}

TEST(InputKeys, TapAndQuickPressesBetweenFramesAreNotLost) {
    Input in;
    // A tap spreads over two frames: down and held on the first, up on the second. Game code that
    // polls once per frame therefore sees both edges.
    ASSERT_TRUE(in.tapKey("space"));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "space"), (Edges{true, true, false}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "space"), (Edges{false, false, true}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "space"), (Edges{false, false, false}));

    // A press and release by hand between two frames reads the same as a tap.
    in.pressKey("a");
    in.releaseKey("a");
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "a"), (Edges{true, true, false}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "a"), (Edges{false, false, true}));

    // Tapping a held key reports the release and the new press, then the release.
    in.pressKey("d");
    in.advanceFrame(kFrame);
    // The key was already down, so the tap amounts to release, press, release. The first frame
    // reports up and down together with held still true, and the final release is left for the
    // frame after.
    in.tapKey("d");
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "d"), (Edges{true, true, true}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "d"), (Edges{false, false, true}));

    // Released and pressed again between frames: both edges, still held.
    in.pressKey("w");
    in.advanceFrame(kFrame);
    in.releaseKey("w");
    in.pressKey("w");
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "w"), (Edges{true, true, true}));
    in.advanceFrame(kFrame);
    EXPECT_EQ(keyEdges(in, "w"), (Edges{false, true, false}));
}

TEST(InputKeys, NamesAndUnknownKeys) {
    // The console switch is static and shared by the whole test program, so it is turned on again
    // at the end.
    Log::setConsoleEnabled(false);
    Input in;
    for (const char* name : {"up", "down", "left", "right", "w", "a", "s", "d", "space", "escape", "return",
                             "f11", "q", "z", "0", "9", "back", "lalt"}) {
        // Checks the round trip from name to id and back, which catches a name that maps to a
        // valid id belonging to another key.
        KeyId id = Input::keyId(name);
        ASSERT_GE(id, 0) << name;
        EXPECT_EQ(Input::keyName(id), name);
    }
    EXPECT_EQ(Input::keyId("Up"), -1) << "names are lower case";
    EXPECT_FALSE(in.pressKey("hyperdrive"));
    EXPECT_FALSE(in.tapKey(""));
    in.advanceFrame(kFrame);
    EXPECT_FALSE(in.keyHeld("hyperdrive"));
    // Ids outside the key range must read as not pressed, so the -1 that keyId returns for an
    // unknown name can be passed straight on.
    EXPECT_FALSE(in.keyDown(KeyId{-1}));
    EXPECT_FALSE(in.keyDown(KeyId{100000}));
    Log::setConsoleEnabled(true);
}

TEST(InputKeys, BackKeyIsEscapeAndroidBackOrPadBackOnTheFrameItGoesDown) {
    for (const char* key : {"escape", "back"}) {
        // A fresh Input for each key, so that "escape", still held from the first round, cannot
        // influence the check for "back".
        Input in;
        in.pressKey(key);
        in.advanceFrame(kFrame);
        EXPECT_TRUE(in.backKeyPressed()) << key;
        in.advanceFrame(kFrame);
        EXPECT_FALSE(in.backKeyPressed()) << key << " held is not a new press";
    }
    Input in;
    in.setPadConnected(true, "pad");
    in.pressPadButton(PadButton::Back);
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.backKeyPressed());
    // Pad Back is still held here, so this frame shows both that holding it gives no second press
    // and that another key does not count as back.
    in.pressKey("return");
    in.advanceFrame(kFrame);
    EXPECT_FALSE(in.backKeyPressed());
}

TEST(InputKeys, ReleaseAllLiftsEverythingHeld) {
    Input in;
    in.pressKey("up");
    in.setPadConnected(true, "pad");
    in.pressPadButton(PadButton::South);
    in.pointerDown(5, 5);
    in.advanceFrame(kFrame);
    // Like ordinary releases, the lift shows at the next advance: that frame carries the up edges,
    // and the ended touch leaves the list one frame later.
    in.releaseAll();
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.keyUp("up"));
    EXPECT_TRUE(in.padUp(PadButton::South));
    EXPECT_TRUE(in.pointerUp());
    in.advanceFrame(kFrame);
    EXPECT_FALSE(in.keyHeld("up"));
    EXPECT_TRUE(in.touches().empty());
}

// --- pointer and touches ---

TEST(InputPointer, MouseActsAsTouchThroughItsPhases) {
    Input in;
    // Moving without a button down updates the pointer position but creates no touch.
    in.pointerMove(10, 20); // hover
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.touches().empty());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(10, 20));

    in.pointerDown(100, 50);
    in.advanceFrame(kFrame);
    ASSERT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touches()[0].id, Input::kMouseTouchId);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(100, 50));

    in.advanceFrame(kFrame);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
    EXPECT_FALSE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());

    in.pointerMove(130, 60);
    in.advanceFrame(kFrame);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(in.touches()[0].position, glm::vec2(130, 60));
    EXPECT_EQ(in.touches()[0].startPosition, glm::vec2(100, 50));

    // The ended touch stays readable for one frame, at the position of the release, before it is
    // removed.
    in.pointerUp(140, 60);
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.pointerUp());
    EXPECT_FALSE(in.pointerHeld());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(140, 60));
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.touches().empty());
    EXPECT_EQ(in.pointerPosition(), glm::vec2(140, 60)) << "the last position stays readable";
}

TEST(InputPointer, QuickClickBetweenFramesBeginsThenEnds) {
    Input in;
    in.pointerDown(30, 40);
    // A touch has a single phase per frame, so Began and Ended cannot share one. The end is held
    // back a frame; without that, a quick click would lose its beginning.
    in.pointerUp(30, 40);
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_FALSE(in.pointerUp());
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.pointerUp());
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.touches().empty());

    // Lift and press again between frames (a fast double click): the touch ends, then begins anew.
    in.pointerDown(1, 1);
    in.advanceFrame(kFrame);
    // Unlike a key, which reports both edges in one frame, the touch ends on one frame and the new
    // one begins on the next, with its own start position.
    in.pointerUp(1, 1);
    in.pointerDown(8, 8);
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.pointerUp());
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_EQ(in.touches()[0].startPosition, glm::vec2(8, 8));
}

TEST(InputPointer, SeveralFingersKeepTheirOrderAndIds) {
    Input in;
    in.touchDown(7, 10, 10);
    in.advanceFrame(kFrame);
    in.touchDown(3, 500, 300);
    in.advanceFrame(kFrame);
    ASSERT_EQ(in.touches().size(), 2u);
    EXPECT_EQ(in.touches()[0].id, 7);
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Began);
    EXPECT_FALSE(in.pointerDown()) << "the pointer is the oldest touch";

    // Finger 7 ends while finger 3 moves in the same frame. The ended touch still counts, so the
    // list holds two entries now and one after the next advance.
    in.touchUp(7, 12, 10);
    in.touchMove(3, 510, 300);
    in.touchMove(99, 0, 0); // never went down: ignored
    in.touchUp(42, 0, 0);
    in.advanceFrame(kFrame);
    ASSERT_EQ(in.touches().size(), 2u);
    EXPECT_EQ(in.findTouch(7)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.findTouch(3)->phase, TouchPhase::Moved);
    in.advanceFrame(kFrame);
    ASSERT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touches()[0].id, 3);
    EXPECT_TRUE(in.pointerHeld()) << "the remaining finger is now the pointer";
    EXPECT_EQ(in.findTouch(99), nullptr);
}

// --- game controller ---

TEST(InputPad, AxesButtonsAndDisconnect) {
    Input in;
    // Set while no pad is connected, this value must not show up later; the axis is set again
    // after connecting.
    in.setPadAxis(PadAxis::LeftX, 0.8f);
    EXPECT_EQ(in.padAxis(PadAxis::LeftX), 0.0f) << "no pad connected";
    in.setPadConnected(true, "Test Pad");
    in.setPadAxis(PadAxis::LeftX, 0.8f);
    in.setPadAxis(PadAxis::TriggerRight, -0.5f);
    in.setPadAxis(PadAxis::LeftY, std::nanf(""));
    in.pressPadButton(PadButton::Start);
    in.advanceFrame(kFrame);
    EXPECT_EQ(in.padName(), "Test Pad");
    EXPECT_FLOAT_EQ(in.padAxis(PadAxis::LeftX), 0.8f);
    EXPECT_EQ(in.padAxis(PadAxis::TriggerRight), 0.0f) << "triggers never read negative";
    EXPECT_EQ(in.padAxis(PadAxis::LeftY), 0.0f) << "a broken value is dropped";
    EXPECT_TRUE(in.padDown(PadButton::Start));
    // The dead zone of 0.15 is cut off and the rest stretched back to 0..1: 0.8 gives 0.65 / 0.85,
    // about 0.765, and full deflection still gives 1.
    EXPECT_NEAR(in.padAxisFiltered(PadAxis::LeftX), (0.8f - 0.15f) / 0.85f, 1e-5);
    // Read back without an advance, because axis values take effect immediately.
    in.setPadAxis(PadAxis::LeftX, 0.1f);
    EXPECT_EQ(in.padAxisFiltered(PadAxis::LeftX), 0.0f) << "inside the dead zone";

    // Start was never released by hand, so its up edge on the next frame can come only from the
    // disconnect.
    in.setPadConnected(false);
    in.advanceFrame(kFrame);
    EXPECT_TRUE(in.padUp(PadButton::Start)) << "buttons of a removed pad are released";
    EXPECT_EQ(in.padAxis(PadAxis::LeftX), 0.0f);
}

} // namespace
