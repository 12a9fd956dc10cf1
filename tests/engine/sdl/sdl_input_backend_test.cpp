/*
 * Feeds made-up SDL events to the input backend and checks what the engine makes of them. The
 * fixture starts SDL once for the suite with the dummy video driver, so no real display is needed.
 * A test pushes events into SDL's process-wide queue, calls engine.runFrame to have them read,
 * then looks at the input state, the quit flag or the focusEvents list. Queue and list both
 * outlive a single test, so SetUp empties them first. The last two tests run no frame: they check
 * the key and orientation mappings and the app services directly.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/input/input_system.h"
#include "engine/input/sdl/sdl_input_backend.h"
#include "engine/platform/sdl/sdl_app_services.h"
#include "engine/platform/sdl/sdl_orientation.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace eng;

namespace {

// Built on first use and shared by reference, so a watcher living inside the engine and the test
// body see the same list without the test keeping a pointer to the component.
std::vector<std::string>& focusEvents() {
    static std::vector<std::string> events;
    return events;
}

// Writes both callbacks into one list in the order they arrive, so a test can check that "blur"
// came before "pause", which two separate flags could not show.
class FocusWatcher : public Component {
public:
    void onApplicationFocus(bool focused) override { focusEvents().push_back(focused ? "focus" : "blur"); }
    void onApplicationPause(bool paused) override { focusEvents().push_back(paused ? "pause" : "resume"); }
    static void describe(TypeBuilder<FocusWatcher>& t) { t.name("FocusWatcher"); }
};

// The lambda fills the registry on the first call; later calls return the same object. Static
// storage keeps it alive longer than the fixtures that build an engine from it.
Registry& registry() {
    static Registry r = [] {
        Registry reg;
        reg.add<FocusWatcher>();
        return reg;
    }();
    return r;
}

class SdlInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before SDL_Init, which picks the video driver. The last argument, 1,
        // replaces a value already set in the environment, so a developer's own setting cannot
        // bring up a real display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        focusEvents().clear();
        // Drops whatever SDL_Init or an earlier test left in the queue; the first frame would
        // otherwise read it as this test's input.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        engine.addSystem(&system);
        engine.createObject("Watcher")->addComponent<FocusWatcher>();
    }
    // Members are destroyed in reverse order, so system dies before engine. Removing it here keeps
    // the engine from holding the address of a dead system.
    void TearDown() override { engine.removeSystem(&system); }

    // SDL copies the event into its queue, so the address of a parameter is enough. SDL_PushEvent
    // returns 1 when the event was queued, 0 when it was filtered out and a negative number on
    // error, hence the exact comparison.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void pushKey(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
        // Zeroing the event first gives the fields that are not set below, such as the scancode
        // and modifiers, a fixed value of 0 instead of stray stack bytes.
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        push(e);
    }
    // For a size change data1 and data2 carry the new width and height; focus and minimize events
    // leave them at 0.
    static void pushWindow(Uint8 event, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        push(e);
    }
    static void pushMouseButton(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    // Finger x and y are fractions of the window from 0 to 1, unlike the mouse helper's pixels.
    // The default device 1 stands for a real touch device; passing SDL_MOUSE_TOUCHID marks a touch
    // that SDL derived from the mouse.
    static void pushFinger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }

    Engine engine{registry()};
    // Must stay above system, which is given its address when constructed.
    SdlInputBackend backend;
    InputSystem system{&backend};
    const Input& input() { return system.input(); }
};

TEST_F(SdlInput, PollsAnEmptyQueueWithoutTrouble) {
    for (int i = 0; i < 3; ++i) {
        engine.runFrame(0.02);
    }
    EXPECT_FALSE(engine.quitRequested());
    EXPECT_TRUE(input().touches().empty());
    EXPECT_FALSE(backend.hasAccelerometer()) << "no sensor under the dummy driver";
    EXPECT_TRUE(input().tiltEmulated());
}

// keyDown and keyUp hold for the frame of the change, while keyHeld lasts in between. Up is
// pressed in frame one, still held but no longer "down" in frame two, and released in frame three.
// Escape counts as the back key.
TEST_F(SdlInput, KeyEventsBecomeKeyState) {
    pushKey(SDL_KEYDOWN, SDLK_UP);
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    pushKey(SDL_KEYDOWN, SDLK_F13); // not a key the engine names: ignored
    engine.runFrame(0.02);
    EXPECT_TRUE(input().keyDown("up"));
    EXPECT_TRUE(input().backKeyPressed());

    pushKey(SDL_KEYDOWN, SDLK_UP, 1); // auto-repeat is not a new press
    engine.runFrame(0.02);
    EXPECT_TRUE(input().keyHeld("up"));
    EXPECT_FALSE(input().keyDown("up"));

    pushKey(SDL_KEYUP, SDLK_UP);
    engine.runFrame(0.02);
    EXPECT_TRUE(input().keyUp("up"));
    EXPECT_FALSE(input().keyHeld("up"));
}

TEST_F(SdlInput, QuitAndWindowEventsReachTheEngine) {
    pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    engine.runFrame(0.02);
    EXPECT_EQ(focusEvents(), (std::vector<std::string>{"blur", "pause"}));
    EXPECT_FALSE(engine.quitRequested());

    pushWindow(SDL_WINDOWEVENT_RESTORED);
    pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360);
    engine.runFrame(0.02);
    // The list is not cleared between the frames, so the expected sequence still starts with the
    // first frame's two entries.
    EXPECT_EQ(focusEvents(), (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_EQ(input().windowSize(), glm::ivec2(640, 360));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    engine.runFrame(0.02);
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(engine.exitCode(), 0);
}

TEST_F(SdlInput, MouseAndFingersBecomeTouches) {
    // Sent ahead of the finger events because their positions are scaled by the window size: 0.5
    // of 1000 by 500 gives (500, 250). Mouse positions are already pixels and stay as they are.
    pushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 500);
    pushMouseButton(SDL_MOUSEBUTTONDOWN, 120, 80);
    pushFinger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    pushFinger(SDL_FINGERDOWN, 6, 0.1f, 0.1f, SDL_MOUSE_TOUCHID); // made up from the mouse: ignored
    engine.runFrame(0.02);
    ASSERT_EQ(input().touches().size(), 2u);
    EXPECT_TRUE(input().pointerDown());
    EXPECT_EQ(input().pointerPosition(), glm::vec2(120, 80));
    const Touch* finger = input().findTouch(5);
    ASSERT_NE(finger, nullptr);
    EXPECT_EQ(finger->position, glm::vec2(500, 250)) << "normalized finger positions scale to the window";

    // 0.6 of the width 1000 gives x = 600. The finger moves in the same frame in which the mouse
    // button goes up, so the two touches must be tracked apart.
    pushFinger(SDL_FINGERMOTION, 5, 0.6f, 0.5f);
    pushMouseButton(SDL_MOUSEBUTTONUP, 125, 80);
    engine.runFrame(0.02);
    EXPECT_TRUE(input().pointerUp());
    EXPECT_EQ(input().findTouch(5)->phase, TouchPhase::Moved);
    EXPECT_EQ(input().findTouch(5)->position, glm::vec2(600, 250));
}

TEST_F(SdlInput, GuiFilterTakesPressesButNeverReleases) {
    bool guiWantsInput = true;
    // The flag is captured by reference, so changing the variable later changes the filter's
    // answer without installing it again. Returning true takes the event away from the game.
    backend.setEventFilter([&](const SDL_Event&) { return guiWantsInput; });
    pushKey(SDL_KEYDOWN, SDLK_w);
    engine.runFrame(0.02);
    EXPECT_FALSE(input().keyHeld("w")) << "the overlay took the press";

    guiWantsInput = false;
    pushKey(SDL_KEYDOWN, SDLK_w);
    engine.runFrame(0.02);
    ASSERT_TRUE(input().keyHeld("w"));
    // The overlay takes over while w is held. If the filter could swallow the release too, the key
    // would stay held in the game.
    guiWantsInput = true;
    pushKey(SDL_KEYUP, SDLK_w);
    engine.runFrame(0.02);
    EXPECT_FALSE(input().keyHeld("w")) << "a release always reaches the game";
}

TEST_F(SdlInput, EventsForDevicesWeDidNotOpenAreIgnored) {
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 1234;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // 30000 out of 32767 is about 0.92, so an axis event wrongly accepted from the unknown pad
    // would show clearly against the expected 0.
    axis.caxis.value = 30000;
    push(axis);
    SDL_Event sensor{};
    sensor.type = SDL_SENSORUPDATE;
    sensor.sensor.which = 77;
    sensor.sensor.data[1] = 9.8f;
    push(sensor);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 1234;
    push(removed);
    engine.runFrame(0.02);
    EXPECT_FALSE(input().padConnected());
    EXPECT_EQ(input().padAxis(PadAxis::LeftX), 0.0f);
    EXPECT_TRUE(input().tiltEmulated());
}

TEST(SdlInputMapping, KeysAndOrientations) {
    struct KeyRow {
        SDL_Keycode sdl;
        const char* name;
    };
    // The list type is spelled out because nested braces alone give the loop nothing to deduce.
    // Each row goes through keyFor and back through keyName, and Return and keypad Enter end in
    // the same name. A key without an engine counterpart gives -1.
    for (const KeyRow& r : std::initializer_list<KeyRow>{{SDLK_UP, "up"},
                                                         {SDLK_a, "a"},
                                                         {SDLK_z, "z"},
                                                         {SDLK_0, "0"},
                                                         {SDLK_9, "9"},
                                                         {SDLK_F11, "f11"},
                                                         {SDLK_RETURN, "return"},
                                                         {SDLK_KP_ENTER, "return"},
                                                         {SDLK_SPACE, "space"},
                                                         {SDLK_AC_BACK, "back"},
                                                         {SDLK_LALT, "lalt"}}) {
        EXPECT_EQ(Input::keyName(SdlInputBackend::keyFor(r.sdl)), r.name) << r.name;
    }
    EXPECT_EQ(SdlInputBackend::keyFor(SDLK_PRINTSCREEN), -1);
    EXPECT_EQ(orientationFromSdl(SDL_ORIENTATION_LANDSCAPE), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(orientationFromSdl(SDL_ORIENTATION_LANDSCAPE_FLIPPED), ScreenOrientation::LandscapeRight);
    EXPECT_EQ(orientationFromSdl(SDL_ORIENTATION_PORTRAIT_FLIPPED), ScreenOrientation::PortraitUpsideDown);
    EXPECT_EQ(orientationFromSdl(SDL_ORIENTATION_UNKNOWN), ScreenOrientation::Unknown);
}

TEST_F(SdlInput, AppServicesUseTheDisplayAndRefuseOddAddresses) {
    Log::setConsoleEnabled(false);
    SdlAppServices app;
    app.openUrl("file:///etc/passwd");
    app.openUrl("javascript:alert(1)");
    EXPECT_EQ(app.openedUrls().size(), 2u) << "recorded, but refused";
    EXPECT_TRUE(app.deliveredUrls().empty());
    Log::setConsoleEnabled(true);

    app.setKeepScreenAwake(true);
    EXPECT_TRUE(app.keepScreenAwake());
    // SDL's switch is the opposite of ours: keeping the screen awake means its screen saver is
    // disabled.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    app.setKeepScreenAwake(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());

    // The expected size is asked from SDL at run time, so the test does not depend on what the
    // driver reports. A square display counts as landscape.
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    EXPECT_EQ(app.screenWidth(), mode.w);
    EXPECT_EQ(app.screenHeight(), mode.h);
    EXPECT_EQ(app.orientation(),
              mode.w >= mode.h ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait);
}

} // namespace
