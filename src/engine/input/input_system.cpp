/*
 * Runs the input step of a frame: poll the back end, pass window events to the engine, publish the
 * input state, then test the full-screen shortcut. The order matters, since a focus loss releases
 * everything before the state is published and so shows in the same frame. The focus and pause
 * flags hold what the engine was last told, so repeated reports are not passed on.
 */
#include "engine/input/input_system.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

InputSystem::InputSystem(InputBackend* backend) : m_backend(backend) {}

InputSystem* InputSystem::find(const Engine& engine) {
    return engine.findSystem<InputSystem>();
}

const Input& InputSystem::of(const Engine& engine) {
    if (InputSystem* s = find(engine)) {
        return s->m_input;
    }
    // Shared by all engines without an InputSystem; it is const and never advanced, so no key
    // reads as pressed.
    static const Input idle;
    return idle;
}

void InputSystem::beginFrame(Engine& engine) {
    if (m_backend) {
        m_backend->poll(m_input);
    }
    forwardWindowEvents(engine);
    m_input.advanceFrame(engine.time().unscaledDeltaTime());

    static const KeyId f11 = Input::keyId("f11");
    static const KeyId enter = Input::keyId("return");
    static const KeyId lalt = Input::keyId("lalt");
    static const KeyId ralt = Input::keyId("ralt");
    // Only Enter needs its down edge here; Alt may have been held for many frames.
    bool altEnter = m_input.keyDown(enter) && (m_input.keyHeld(lalt) || m_input.keyHeld(ralt));
    if ((m_input.keyDown(f11) || altEnter) && m_fullscreenToggle) {
        m_fullscreenToggle();
    }
}

void InputSystem::forwardWindowEvents(Engine& engine) {
    for (const WindowEvent& e : m_input.takeWindowEvents()) {
        switch (e.kind) {
        case WindowEventKind::QuitRequested:
            logInfo("Input: the window asked to quit");
            engine.requestQuit(0);
            break;
        case WindowEventKind::FocusLost:
        case WindowEventKind::FocusGained: {
            bool focused = e.kind == WindowEventKind::FocusGained;
            if (!focused) {
                // Key and touch releases go to whichever window has focus now; do not leave the
                // bus accelerating.
                m_input.releaseAll();
            }
            if (focused != m_focused) {
                m_focused = focused;
                engine.notifyApplicationFocus(focused);
            }
            break;
        }
        case WindowEventKind::Minimized:
        case WindowEventKind::Restored: {
            bool paused = e.kind == WindowEventKind::Minimized;
            // A back end may report Restored for a window that was never minimised; comparing with
            // the last state drops it.
            if (paused != m_paused) {
                m_paused = paused;
                engine.notifyApplicationPause(paused);
            }
            break;
        }
        case WindowEventKind::Resized:
            m_input.setWindowSize(e.width, e.height);
            break;
        }
    }
}

} // namespace eng
