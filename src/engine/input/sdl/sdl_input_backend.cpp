/*
 * Feeds SDL events into Input. The constructor starts the SDL subsystems and opens an
 * accelerometer; poll() then refreshes the window size and drains the event queue through
 * handleEvent(), which translates each event into an Input call. One game controller is open at a
 * time, and its events are matched by instance id. A filter may claim events first, which holds
 * back presses and typed text but not releases or moves, so nothing stays stuck down.
 */
#include "engine/input/sdl/sdl_input_backend.h"

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_orientation.h"

#include <cmath>

namespace eng {

namespace {

// SDL's range is lopsided, -32768 to 32767. Dividing -32768 by 32767 would land just below -1, so
// the two lowest values both give -1. Triggers report 0 to 32767 and come out as 0 to 1.
float stickValue(Sint16 raw) {
    return raw <= -32767 ? -1.0f : static_cast<float>(raw) / 32767.0f;
}

// Writes `out` only when it returns true, so callers must test the result before reading the axis.
bool toPadAxis(Uint8 sdlAxis, PadAxis& out) {
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        out = PadAxis::LeftX;
        return true;
    case SDL_CONTROLLER_AXIS_LEFTY:
        out = PadAxis::LeftY;
        return true;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        out = PadAxis::RightX;
        return true;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        out = PadAxis::RightY;
        return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        out = PadAxis::TriggerLeft;
        return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        out = PadAxis::TriggerRight;
        return true;
    default:
        return false;
    }
}

// Follows the same contract as toPadAxis(). Buttons without a PadButton counterpart, such as
// paddles, return false and are ignored.
bool toPadButton(Uint8 sdlButton, PadButton& out) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        out = PadButton::South;
        return true;
    case SDL_CONTROLLER_BUTTON_B:
        out = PadButton::East;
        return true;
    case SDL_CONTROLLER_BUTTON_X:
        out = PadButton::West;
        return true;
    case SDL_CONTROLLER_BUTTON_Y:
        out = PadButton::North;
        return true;
    case SDL_CONTROLLER_BUTTON_BACK:
        out = PadButton::Back;
        return true;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        out = PadButton::Guide;
        return true;
    case SDL_CONTROLLER_BUTTON_START:
        out = PadButton::Start;
        return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        out = PadButton::LeftStick;
        return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        out = PadButton::RightStick;
        return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        out = PadButton::LeftShoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        out = PadButton::RightShoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        out = PadButton::DpadUp;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        out = PadButton::DpadDown;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        out = PadButton::DpadLeft;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        out = PadButton::DpadRight;
        return true;
    default:
        return false;
    }
}

/// Finger ids are the device's; keep them clear of the id the mouse uses.
int64_t fingerTouchId(SDL_FingerID id) {
    // Only a finger id of -1 is replaced; other ids pass through unchanged. Down, motion and up
    // events all go through here, so a finger keeps one id throughout.
    return id == Input::kMouseTouchId ? INT64_MIN : id;
}

} // namespace

SdlInputBackend::SdlInputBackend() {
    // Each subsystem is started on its own, so a machine without sensor support still gets keys
    // and pads. Only those that started are recorded, because SDL counts initialisations and the
    // destructor must undo exactly these.
    for (Uint32 flag : {Uint32(SDL_INIT_EVENTS), Uint32(SDL_INIT_GAMECONTROLLER), Uint32(SDL_INIT_SENSOR)}) {
        if (SDL_InitSubSystem(flag) == 0) {
            m_subsystems |= flag;
        } else {
            logWarning("Input: SDL subsystem {:#x} unavailable: {}", flag, SDL_GetError());
        }
    }
    if (m_subsystems & SDL_INIT_SENSOR) {
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) {
                continue;
            }
            // Takes the first accelerometer that opens; if one fails, the loop goes on to the
            // next.
            m_sensor = SDL_SensorOpen(i);
            if (m_sensor) {
                m_sensorId = SDL_SensorGetInstanceID(m_sensor);
                logInfo("Input: accelerometer '{}'",
                        SDL_SensorGetName(m_sensor) ? SDL_SensorGetName(m_sensor) : "");
                break;
            }
            logWarning("Input: cannot open the accelerometer: {}", SDL_GetError());
        }
    }
}

SdlInputBackend::~SdlInputBackend() {
    // Devices are closed before their subsystems shut down, since the handles belong to those
    // subsystems.
    if (m_controller) {
        SDL_GameControllerClose(m_controller);
    }
    if (m_sensor) {
        SDL_SensorClose(m_sensor);
    }
    if (m_subsystems) {
        SDL_QuitSubSystem(m_subsystems);
    }
}

void SdlInputBackend::poll(Input& input) {
    // Orientation events report changes only, so the starting orientation is read here once. This
    // waits for the first poll because it needs an Input to write to. An unknown orientation
    // leaves Input's setting alone.
    if (m_firstPoll) {
        m_firstPoll = false;
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            ScreenOrientation o = orientationFromSdl(SDL_GetDisplayOrientation(0));
            if (o != ScreenOrientation::Unknown) {
                input.setOrientation(o);
            }
        }
        // Picks up a pad plugged in before the start. An added event for that same pad then finds
        // m_controller set and does nothing.
        if (!m_controller) {
            openFirstController(input);
        }
    }
    // Must come before the event loop, because finger positions are scaled by the window size.
    // With neither a window nor a size source, Input keeps the size it has.
    if (m_window || m_sizeSource) {
        const glm::ivec2 size = windowSize();
        input.setWindowSize(size.x, size.y);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleEvent(event, input);
    }
}

void SdlInputBackend::handleEvent(const SDL_Event& e, Input& input) {
    // The filter sees every event, including those it cannot hold back. Below, `taken` is tested
    // for presses and text only: a key pressed before the filter began claiming events must still
    // be released. Input ignores releases that have no matching press.
    bool taken = m_filter && m_filter(e);
    // Read again for each event, so a resize earlier in the same poll already counts.
    glm::vec2 size = input.windowSize();
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        input.pushWindowEvent({WindowEventKind::QuitRequested});
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        input.pushWindowEvent({WindowEventKind::Minimized});
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        input.pushWindowEvent({WindowEventKind::Restored});
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(e.window, input);
        break;
    case SDL_DISPLAYEVENT:
        if (e.display.event == SDL_DISPLAYEVENT_ORIENTATION) {
            ScreenOrientation o = orientationFromSdl(static_cast<SDL_DisplayOrientation>(e.display.data1));
            if (o != ScreenOrientation::Unknown) {
                input.setOrientation(o);
            }
        }
        break;
    case SDL_KEYDOWN:
        // Input drops repeats while a key is down, but after releaseAll() a key still physically
        // held would go down again at its next repeat.
        if (!taken && !e.key.repeat) {
            input.pressKey(keyFor(e.key.keysym.sym));
        }
        break;
    case SDL_KEYUP:
        // A key without a name gives -1, which the id overload ignores without logging.
        input.releaseKey(keyFor(e.key.keysym.sym));
        break;
    case SDL_TEXTINPUT:
        if (!taken) {
            input.typeText(e.text.text);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Touch screens also report fingers as the mouse; those arrive as finger events.
        if (!taken && e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            input.pointerDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            input.pointerUp(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        // Sent with or without a pressed button: Input moves the touch if there is one and the
        // hover position in either case.
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
            input.pointerMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break; // made up from the mouse, which is reported as the mouse already
        }
        int64_t id = fingerTouchId(e.tfinger.fingerId);
        // SDL gives finger positions as fractions of the window. In a 1280 by 720 window, (0.5,
        // 0.25) becomes (640, 180).
        float x = e.tfinger.x * size.x, y = e.tfinger.y * size.y;
        if (e.type == SDL_FINGERDOWN) {
            if (!taken) {
                input.touchDown(id, x, y);
            }
        } else if (e.type == SDL_FINGERMOTION) {
            input.touchMove(id, x, y);
        } else {
            input.touchUp(id, x, y);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // Further pads are ignored while one is open.
        if (!m_controller) {
            openFirstController(input);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        // In a removal event `which` is an instance id, so unplugging some other pad changes
        // nothing here. When ours goes, its buttons are released before another connected pad
        // takes its place.
        if (m_controller && e.cdevice.which == m_controllerId) {
            closeController(input);
            openFirstController(input);
        }
        break;
    case SDL_CONTROLLERAXISMOTION: {
        PadAxis axis;
        // The id is compared first, and `axis` has a value only if toPadAxis() succeeded.
        if (e.caxis.which == m_controllerId && toPadAxis(e.caxis.axis, axis)) {
            float v = stickValue(e.caxis.value);
            input.setPadAxis(axis, v);
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadButton button;
        if (e.cbutton.which == m_controllerId && toPadButton(e.cbutton.button, button)) {
            if (e.type == SDL_CONTROLLERBUTTONUP) {
                input.releasePadButton(button);
            } else if (!taken) {
                input.pressPadButton(button);
            }
        }
        break;
    }
    case SDL_SENSORUPDATE:
        // For an accelerometer the first three values are the x, y and z acceleration.
        if (m_sensor && e.sensor.which == m_sensorId) {
            input.setAccelerometer(e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]);
        }
        break;
    default:
        break;
    }
}

void SdlInputBackend::handleWindowEvent(const SDL_WindowEvent& w, Input& input) {
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        input.pushWindowEvent({WindowEventKind::FocusLost});
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        input.pushWindowEvent({WindowEventKind::FocusGained});
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        input.pushWindowEvent({WindowEventKind::Minimized});
        break;
    case SDL_WINDOWEVENT_RESTORED:
    // A minimised window can come back maximised, which must end the pause as well. For a window
    // that was not minimised, InputSystem drops the report.
    case SDL_WINDOWEVENT_MAXIMIZED:
        input.pushWindowEvent({WindowEventKind::Restored});
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // SDL's numbers are what it asked for, not always what the window became.
        const glm::ivec2 size = m_sizeSource ? m_sizeSource() : glm::ivec2(w.data1, w.data2);
        input.pushWindowEvent({WindowEventKind::Resized, size.x, size.y});
        // Touch positions of this same poll already need the new size.
        input.setWindowSize(size.x, size.y);
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        input.pushWindowEvent({WindowEventKind::QuitRequested});
        break;
    default:
        break;
    }
}

// The size source takes precedence over SDL's own answer. poll() calls this only when a source or
// a window is set.
glm::ivec2 SdlInputBackend::windowSize() const {
    if (m_sizeSource) {
        return m_sizeSource();
    }
    // Starting at zero matters: if SDL writes nothing, the result is 0 by 0, which
    // Input::setWindowSize() ignores.
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return {w, h};
}

// Call only while no controller is open, since m_controller is overwritten without closing the old
// handle. Both event paths and the first poll keep to this. If no pad can be opened, Input is left
// as it is.
void SdlInputBackend::openFirstController(Input& input) {
    if (!(m_subsystems & SDL_INIT_GAMECONTROLLER)) {
        return;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // Joysticks without a controller mapping are skipped, as their axes and buttons would have
        // no known layout.
        if (!SDL_IsGameController(i)) {
            continue;
        }
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (!pad) {
            logWarning("Input: cannot open game controller {}: {}", i, SDL_GetError());
            continue;
        }
        m_controller = pad;
        // The loop index is only a position in SDL's current device list and can shift when
        // devices change. Later events carry the instance id, so that is what is kept.
        m_controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        const char* name = SDL_GameControllerName(pad);
        // A pad may have no name, and a std::string must not be built from null.
        input.setPadConnected(true, name ? name : "game controller");
        logInfo("Input: game controller '{}' connected", input.padName());
        return;
    }
}

void SdlInputBackend::closeController(Input& input) {
    // Logged first, because setPadConnected(false) clears the name.
    logInfo("Input: game controller '{}' removed", input.padName());
    SDL_GameControllerClose(m_controller);
    m_controller = nullptr;
    // No real pad has instance id -1, so late events from the closed one no longer match.
    m_controllerId = -1;
    input.setPadConnected(false);
}

// Maps SDL key codes, which follow the keyboard layout rather than the physical position, to
// Input's ids. The names here must match the key table exactly; a misspelt one would give -1 and
// the key would silently do nothing.
KeyId SdlInputBackend::keyFor(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return Input::keyId(std::string(1, static_cast<char>('a' + (key - SDLK_a))));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return Input::keyId(std::string(1, static_cast<char>('0' + (key - SDLK_0))));
    }
    // The F1 to F12 codes are consecutive: SDLK_F3 is two past SDLK_F1, so 1 + 2 gives "f3".
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return Input::keyId("f" + std::to_string(1 + (key - SDLK_F1)));
    }
    switch (key) {
    case SDLK_UP:
        return Input::keyId("up");
    case SDLK_DOWN:
        return Input::keyId("down");
    case SDLK_LEFT:
        return Input::keyId("left");
    case SDLK_RIGHT:
        return Input::keyId("right");
    case SDLK_SPACE:
        return Input::keyId("space");
    case SDLK_ESCAPE:
        return Input::keyId("escape");
    case SDLK_RETURN:
    // Keypad Enter shares the id of Return, so it also works in the Alt+Enter shortcut.
    case SDLK_KP_ENTER:
        return Input::keyId("return");
    case SDLK_TAB:
        return Input::keyId("tab");
    case SDLK_BACKSPACE:
        return Input::keyId("backspace");
    case SDLK_LSHIFT:
        return Input::keyId("lshift");
    case SDLK_RSHIFT:
        return Input::keyId("rshift");
    case SDLK_LCTRL:
        return Input::keyId("lctrl");
    case SDLK_RCTRL:
        return Input::keyId("rctrl");
    case SDLK_LALT:
        return Input::keyId("lalt");
    case SDLK_RALT:
        return Input::keyId("ralt");
    case SDLK_AC_BACK:
        return Input::keyId("back");
    default:
        return -1;
    }
}

} // namespace eng
