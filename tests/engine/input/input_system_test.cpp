/*
 * Drives the input system through whole engine frames with a scripted back end in place of a real
 * window. On each frame the system polls the back end, which feeds keys and window events into the
 * input state; the tests then read that state, the engine's quit flag, or a log kept by a watcher
 * component. The log is shared by all tests in the process, so the fixture empties it before each
 * one.
 */
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/input/input_system.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// The engine creates the watcher itself, so the component reports through this shared list instead
// of a member the test would have to reach.
std::vector<std::string>& appEvents() {
    static std::vector<std::string> events;
    return events;
}

class AppWatcher : public Component {
public:
    void onApplicationPause(bool paused) override { appEvents().push_back(paused ? "pause" : "resume"); }
    void onApplicationFocus(bool focused) override { appEvents().push_back(focused ? "focus" : "blur"); }
    static void describe(TypeBuilder<AppWatcher>& t) { t.name("AppWatcher"); }
};

/// Replays scripted window events and a key press on each poll.
class ScriptedBackend : public InputBackend {
public:
    // Entry n is replayed on poll n. Once the script runs out, polls add nothing.
    std::vector<std::vector<WindowEvent>> frames;
    // A null entry means no key on that poll.
    std::vector<const char*> keysPerFrame;
    size_t polls = 0;
    void poll(Input& input) override {
        if (polls < frames.size()) {
            for (const WindowEvent& e : frames[polls]) {
                input.pushWindowEvent(e);
            }
        }
        if (polls < keysPerFrame.size() && keysPerFrame[polls]) {
            // Pressed and not released, so the key stays held in later frames.
            input.pressKey(keysPerFrame[polls]);
        }
        ++polls;
    }
};

// Built once on first use and shared by the engines of all tests here.
Registry& registry() {
    static Registry r = [] {
        Registry reg;
        reg.add<AppWatcher>();
        return reg;
    }();
    return r;
}

class InputSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        appEvents().clear();
        engine.addSystem(&system);
        engine.createObject("Watcher")->addComponent<AppWatcher>();
    }
    // The engine was given the address of a member, so it has to let go of it before the fixture
    // is destroyed.
    void TearDown() override { engine.removeSystem(&system); }
    Engine engine{registry()};
    ScriptedBackend backend;
    // Declared after the engine and the back end, so it is destroyed before both.
    InputSystem system{&backend};
};

TEST_F(InputSystemTest, PolledKeysAreReadableInTheSameFrame) {
    backend.keysPerFrame = {"up"};
    engine.runFrame(0.02);
    EXPECT_EQ(backend.polls, 1u);
    EXPECT_TRUE(InputSystem::of(engine).keyDown("up"));
    EXPECT_EQ(InputSystem::find(engine), &system);
    engine.runFrame(0.02);
    // Down is true only in the frame of the press, while held lasts until a release.
    EXPECT_FALSE(system.input().keyDown("up"));
    EXPECT_TRUE(system.input().keyHeld("up"));
}

TEST_F(InputSystemTest, WindowEventsReachTheEngineOncePerChange) {
    // One row per frame, with repeats on purpose: the second FocusLost and the second Restored
    // must not reach the components again.
    backend.frames = {
        {{WindowEventKind::FocusLost}, {WindowEventKind::FocusLost}, {WindowEventKind::Minimized}},
        {{WindowEventKind::Restored}, {WindowEventKind::Restored}, {WindowEventKind::FocusGained}},
        {{WindowEventKind::Resized, 800, 600}, {WindowEventKind::Resized, -5, 0}},
        {{WindowEventKind::QuitRequested}},
    };
    engine.runFrame(0.02);
    EXPECT_EQ(appEvents(), (std::vector<std::string>{"blur", "pause"}));
    engine.runFrame(0.02);
    EXPECT_EQ(appEvents(), (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    engine.runFrame(0.02);
    // The -5 x 0 event comes after the valid one in the same frame, so taking it would have
    // replaced 800 x 600.
    EXPECT_EQ(system.input().windowSize(), glm::ivec2(800, 600)) << "a nonsense size is ignored";
    EXPECT_FALSE(engine.quitRequested());
    engine.runFrame(0.02);
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(engine.exitCode(), 0);
}

TEST_F(InputSystemTest, LosingFocusReleasesHeldKeys) {
    backend.keysPerFrame = {"up"};
    // The first frame has no events, so the key is seen held before the focus goes in the second.
    backend.frames = {{}, {{WindowEventKind::FocusLost}}};
    engine.runFrame(0.02);
    ASSERT_TRUE(system.input().keyHeld("up"));
    engine.runFrame(0.02);
    // The script never releases the key, so this release comes from the loss of focus alone.
    EXPECT_TRUE(system.input().keyUp("up"));
    EXPECT_FALSE(system.input().keyHeld("up"));
}

TEST_F(InputSystemTest, F11AndAltEnterToggleFullScreen) {
    int toggles = 0;
    system.setFullscreenToggle([&] { ++toggles; });
    system.input().tapKey("f11");
    engine.runFrame(0.02);
    EXPECT_EQ(toggles, 1);
    engine.runFrame(0.02);
    EXPECT_EQ(toggles, 1) << "once per press";
    system.input().tapKey("return");
    engine.runFrame(0.02);
    EXPECT_EQ(toggles, 1) << "Enter alone does not toggle";
    // Alt is held down while Enter is tapped in the same frame; the count goes from 1 to 2.
    system.input().pressKey("ralt");
    system.input().tapKey("return");
    engine.runFrame(0.02);
    EXPECT_EQ(toggles, 2);
}

TEST(InputSystemIdle, WithoutTheSystemReadsAreIdle) {
    Engine engine{registry()};
    EXPECT_EQ(InputSystem::find(engine), nullptr);
    // Without a system, of() still returns an input that can be read, in which nothing is pressed.
    EXPECT_FALSE(InputSystem::of(engine).keyHeld("up"));
    EXPECT_TRUE(InputSystem::of(engine).touches().empty());
    InputSystem headless; // no back end at all
    engine.addSystem(&headless);
    // With no back end the input can still be fed directly, and the frame handles it as usual.
    headless.input().tapKey("escape");
    engine.runFrame(0.02);
    EXPECT_TRUE(InputSystem::of(engine).backKeyPressed());
    engine.removeSystem(&headless);
}

} // namespace
