#pragma once
#include "engine/input/tilt_control.h"
#include "engine/platform/app_services.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

/// Buttons of a game controller, by position (south is A on an Xbox pad, cross on a PlayStation one).
enum class PadButton {
    South,
    East,
    West,
    North,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

/// Axes of a game controller. Sticks read -1..1 (+X right, +Y down, as pads report them);
/// triggers read 0..1.
enum class PadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

/// Phase of a touch in the current frame.
enum class TouchPhase { Began, Moved, Stationary, Ended };

/// One finger (or the mouse) on the screen. Positions are in window coordinates, origin top left.
struct Touch {
    int64_t id = 0;
    glm::vec2 position{0.0f};
    glm::vec2 startPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

/// What a window reported since the last frame; InputSystem forwards these to the engine.
enum class WindowEventKind { QuitRequested, FocusLost, FocusGained, Minimized, Restored, Resized };
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::QuitRequested;
    int width = 0;
    int height = 0;
};

/// Index of a named key; negative for a name the engine does not know.
using KeyId = int;

/// The per-frame input state the engine, UI and vehicle read: keys, touches (the mouse acts as a
/// touch), the first game controller and the tilt steering value.
///
/// Events (from a back end or injected by tests and the automation console) may arrive at any
/// time; advanceFrame() publishes them, so every reader sees the same state for a whole frame. A
/// key pressed and released between two frames still reads as went-down and held in the frame
/// that publishes it, and as went-up in the next one; touches behave alike.
class Input {
public:
    /// Touch id the mouse uses.
    static constexpr int64_t kMouseTouchId = -1;

    Input();

    /// Known key names: "a".."z", "0".."9", "up", "down", "left", "right", "space", "escape",
    /// "return", "tab", "backspace", "f1".."f12", "lshift", "rshift", "lctrl", "rctrl", "lalt",
    /// "ralt" and "back" (the Android back key). Returns -1 for any other name.
    static KeyId keyId(std::string_view name);
    static std::string_view keyName(KeyId id);
    static int keyCount();

    // --- reading (state of the current frame) ---
    bool keyHeld(std::string_view name) const { return keyHeld(keyId(name)); }
    bool keyDown(std::string_view name) const { return keyDown(keyId(name)); }
    bool keyUp(std::string_view name) const { return keyUp(keyId(name)); }
    bool keyHeld(KeyId id) const;
    bool keyDown(KeyId id) const;
    /// Some key or game-controller button went down this frame.
    bool anyKeyDown() const;
    bool keyUp(KeyId id) const;
    /// True in the frame the back key went down: escape, the Android back key, or the pad's back
    /// button.
    bool backKeyPressed() const;

    /// Touches of this frame, oldest first; ended touches are listed for the frame they end in.
    const std::vector<Touch>& touches() const { return m_touches; }
    const Touch* findTouch(int64_t id) const;
    /// The pointer is the oldest touch (the mouse, or the first finger); these read its state.
    bool pointerDown() const;
    bool pointerHeld() const;
    bool pointerUp() const;
    /// Position of the pointer, or where the mouse last hovered when nothing touches.
    glm::vec2 pointerPosition() const;
    /// Text typed since the last frame (UTF-8; what the keyboard layout makes of the keys).
    const std::string& typedText() const { return m_typed; }

    bool padConnected() const { return m_padConnected; }
    const std::string& padName() const { return m_padName; }
    float padAxis(PadAxis axis) const;
    /// A stick axis with a dead zone around the centre (rescaled so it still reaches 1); triggers
    /// get the same treatment near 0.
    float padAxisFiltered(PadAxis axis, float deadZone = kPadDeadZone) const;
    static constexpr float kPadDeadZone = 0.15f;
    bool padHeld(PadButton button) const;
    bool padDown(PadButton button) const;
    bool padUp(PadButton button) const;

    /// Steering from tilting the device, -1 (left) .. 1 (right); emulated from the left/right keys
    /// or the pad's left stick when there is no sensor.
    float tilt() const { return m_tilt.value(); }
    bool tiltEmulated() const { return !m_tilt.hasSensor(); }
    /// Makes the way the device is held now the neutral tilt (call when tilt steering is chosen).
    void calibrateTilt() { m_tilt.calibrate(); }
    void setTiltSettings(const TiltSettings& settings) { m_tilt.setSettings(settings); }
    const TiltSettings& tiltSettings() const { return m_tilt.settings(); }
    const TiltControl& tiltControl() const { return m_tilt; }

    glm::ivec2 windowSize() const { return m_windowSize; }
    void setWindowSize(int width, int height);

    // --- events and injection (take effect at the next advanceFrame) ---
    /// Returns false (and logs) for an unknown key name.
    bool pressKey(std::string_view name);
    bool releaseKey(std::string_view name);
    /// Press now, release in the next frame: reads as went-down in one frame and went-up in the next.
    bool tapKey(std::string_view name);
    /// Text the keyboard typed (UTF-8).
    void typeText(std::string_view text) { m_typedRaw += text; }
    void pressKey(KeyId id);
    void releaseKey(KeyId id);
    void pointerDown(float x, float y) { touchDown(kMouseTouchId, x, y); }
    void pointerMove(float x, float y);
    void pointerUp(float x, float y) { touchUp(kMouseTouchId, x, y); }
    void touchDown(int64_t id, float x, float y);
    void touchMove(int64_t id, float x, float y);
    void touchUp(int64_t id, float x, float y);
    void setPadConnected(bool connected, std::string name = {});
    void setPadAxis(PadAxis axis, float value);
    void pressPadButton(PadButton button);
    void releasePadButton(PadButton button);
    /// An accelerometer reading in device axes (see TiltControl); makes the tilt sensor-driven.
    void setAccelerometer(float x, float y, float z) { m_tilt.setReading({x, y, z}); }
    /// Goes back to emulated tilt (the sensor went away).
    void clearAccelerometer() { m_tilt.clearSensor(); }
    void setOrientation(ScreenOrientation orientation) { m_tilt.setOrientation(orientation); }
    ScreenOrientation orientation() const { return m_tilt.orientation(); }
    void pushWindowEvent(const WindowEvent& event) { m_windowEvents.push_back(event); }
    /// Takes the window events reported since the last call.
    std::vector<WindowEvent> takeWindowEvents();
    /// Releases every held key, button and touch (focus lost: their up events will not come).
    void releaseAll();

    /// Publishes the events since the last call as this frame's state, and advances the emulated
    /// tilt by `deltaSeconds`.
    void advanceFrame(double deltaSeconds);

private:
    /// Edge tracking shared by keys and pad buttons.
    struct Button {
        bool raw = false;        // physical state, updated at once by events
        bool sawPress = false;   // pressed since the last publish
        bool sawRelease = false; // released since the last publish
        bool held = false;       // published state
        bool down = false;
        bool up = false;
        bool deferredUp = false; // a tap: report the release in the next frame
    };
    struct TouchRecord {
        int64_t id = 0;
        bool raw = false;
        bool sawDown = false;
        bool sawUp = false;
        bool published = false; // listed in m_touches
        bool deferredEnd = false;
        bool restart = false; // lifted and touched again before the next publish
        TouchPhase lastPhase = TouchPhase::Began;
        glm::vec2 rawPosition{0.0f};
        glm::vec2 downPosition{0.0f};
        glm::vec2 startPosition{0.0f};
        glm::vec2 lastPublished{0.0f};
    };
    static void press(Button& b);
    static void release(Button& b);
    static void publish(Button& b);
    TouchRecord* touchRecord(int64_t id, bool create);
    void publishTouches();
    float emulatedTiltTarget() const;

    std::vector<Button> m_keys;
    std::array<Button, static_cast<size_t>(PadButton::Count)> m_padButtons{};
    std::array<float, static_cast<size_t>(PadAxis::Count)> m_padAxes{};
    bool m_padConnected = false;
    std::string m_padName;
    std::vector<TouchRecord> m_touchRecords; // in order of first contact
    std::vector<Touch> m_touches;
    glm::vec2 m_hoverPosition{0.0f};
    glm::ivec2 m_windowSize{1280, 720};
    std::vector<WindowEvent> m_windowEvents;
    std::string m_typedRaw; // since the last publish
    std::string m_typed;    // published
    TiltControl m_tilt;
};

} // namespace eng
