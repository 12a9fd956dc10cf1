#pragma once
#include <memory>

namespace eng {
class Engine;
class InputBackend;
class InputSystem;
class UiSystem;
class NavSystem;
class NavigationSystem;
class AudioDevice;
class AudioSystem;
} // namespace eng

namespace app {

/// The platform back ends and engine systems of a run, created in order and plugged into the
/// engine: input, UI, navigation and audio (and, windowed, the window and renderer). Headless runs
/// use the null twins where a device would be needed.
class PlatformSetup {
public:
    PlatformSetup(eng::Engine& engine, bool headless);
    ~PlatformSetup();

    eng::InputSystem& input() { return *m_input; }
    eng::UiSystem& ui() { return *m_ui; }

private:
    eng::Engine& m_engine;
    std::unique_ptr<eng::InputBackend> m_inputBackend;
    std::unique_ptr<eng::InputSystem> m_input;
    std::unique_ptr<eng::UiSystem> m_ui;
    std::unique_ptr<eng::NavSystem> m_navBackend;
    std::unique_ptr<eng::NavigationSystem> m_nav;
    std::unique_ptr<eng::AudioDevice> m_audioDevice;
    std::unique_ptr<eng::AudioSystem> m_audio;
};

} // namespace app
