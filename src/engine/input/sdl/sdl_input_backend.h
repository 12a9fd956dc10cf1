#pragma once
#include "engine/input/input_system.h"

#include <SDL.h>
#include <functional>

namespace eng {

/// Input from SDL: keyboard, mouse (as the first touch), touch fingers, the first game controller,
/// the device accelerometer when there is one, and window and application events. It does not
/// create the window; whoever owns the window creates it, and this only polls the event queue.
class SdlInputBackend : public InputBackend {
public:
    /// Returns true when an event was taken by an overlay GUI (its down events are then not
    /// passed to the game; releases and motion always are, so nothing stays stuck).
    using EventFilter = std::function<bool(const SDL_Event&)>;

    /// Starts SDL's event, game-controller and sensor subsystems (a failing one is logged and
    /// skipped; polling then still works with what is left).
    SdlInputBackend();
    ~SdlInputBackend() override;
    SdlInputBackend(const SdlInputBackend&) = delete;
    SdlInputBackend& operator=(const SdlInputBackend&) = delete;

    /// The window whose size scales touch positions (touch events are normalized); optional.
    void setWindow(SDL_Window* window) { m_window = window; }
    /// Where the window's real size comes from (in window coordinates), when its owner knows it
    /// better than SDL does; asked at every poll and on every resize.
    void setWindowSizeSource(std::function<glm::ivec2()> source) { m_sizeSource = std::move(source); }
    void setEventFilter(EventFilter filter) { m_filter = std::move(filter); }

    void poll(Input& input) override;
    /// Turns one SDL event into input state (public so a window owner polling itself can forward).
    void handleEvent(const SDL_Event& event, Input& input);

    bool hasAccelerometer() const { return m_sensor != nullptr; }

    /// Engine key for an SDL key code, or -1 when the engine does not name it.
    static KeyId keyFor(SDL_Keycode key);

private:
    void openFirstController(Input& input);
    void closeController(Input& input);
    void handleWindowEvent(const SDL_WindowEvent& event, Input& input);
    glm::ivec2 windowSize() const;

    SDL_Window* m_window = nullptr;
    std::function<glm::ivec2()> m_sizeSource;
    EventFilter m_filter;
    SDL_GameController* m_controller = nullptr;
    SDL_JoystickID m_controllerId = -1;
    SDL_Sensor* m_sensor = nullptr;
    SDL_SensorID m_sensorId = -1;
    uint32_t m_subsystems = 0;
    bool m_firstPoll = true;
};

} // namespace eng
