#pragma once
#include <functional>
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
class AppServices;
class AndroidBridge;
class RenderSystem;
class PhysicsSystem;
class WebRequests;
} // namespace eng

namespace app {

class DisplayBackends;
class DisplayWindow;

/// What kind of run the program makes.
enum class RunMode {
    Headless,  ///< no window, no sound, a fixed frame step
    Windowed,  ///< a window on the display, sound when a device opens
    Offscreen, ///< a hidden window with a real GL context but no display (screenshots), no sound
};

/// The platform back ends and engine systems of a run, created in order and plugged into the
/// engine: input, UI, navigation, audio and rendering (and the window when there is one), the app
/// services and the Android bridge (JNI on Android, the desktop back end elsewhere). Headless runs
/// use the null twins where a device would be needed.
class PlatformSetup {
public:
    /// Asks for `mode`; a window that cannot be opened falls back to headless, with a log line.
    /// `offline` gives the web-request service its null twin instead of libcurl. When the module
    /// with the window and sound back ends is missing, nothing is set up: see displayMissing().
    PlatformSetup(eng::Engine& engine, RunMode mode, bool offline = false);
    ~PlatformSetup();

    /// True when a run on a display was asked for but the display module cannot be opened (logged);
    /// the setup is then empty and the run must stop.
    bool displayMissing() const { return m_displayMissing; }
    RunMode mode() const { return m_mode; }
    eng::InputSystem& input() { return *m_input; }
    eng::UiSystem& ui() { return *m_ui; }
    eng::RenderSystem& render() { return *m_render; }
    eng::AppServices& appServices() { return *m_appServices; }
    eng::AndroidBridge& androidBridge() { return *m_bridge; }
    eng::AudioDevice& audioDevice() { return *m_audioDevice; }
    eng::WebRequests& web() { return *m_web; }
    eng::NavigationSystem& navigation() { return *m_nav; }
    /// The developer overlay's draw call in a windowed run, else empty.
    std::function<void()> developerOverlay();

private:
    bool openWindow(bool hidden);
    void setUpAppServices();

    eng::Engine& m_engine;
    RunMode m_mode;
    DisplayBackends* m_display = nullptr;
    bool m_displayMissing = false;
    std::unique_ptr<DisplayWindow> m_window;
    std::unique_ptr<eng::AppServices> m_appServices;
    std::unique_ptr<eng::AndroidBridge> m_bridge;
    std::unique_ptr<eng::PhysicsSystem> m_physics;
    std::unique_ptr<eng::RenderSystem> m_render;
    std::unique_ptr<eng::InputBackend> m_inputBackend;
    std::unique_ptr<eng::InputSystem> m_input;
    std::unique_ptr<eng::UiSystem> m_ui;
    std::unique_ptr<eng::NavSystem> m_navBackend;
    std::unique_ptr<eng::NavigationSystem> m_nav;
    std::unique_ptr<eng::AudioDevice> m_audioDevice;
    std::unique_ptr<eng::AudioSystem> m_audio;
    std::unique_ptr<eng::WebRequests> m_web;
};

} // namespace app
