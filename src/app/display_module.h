#pragma once
#include <functional>
#include <memory>
#include <string>

namespace eng {
class AppServices;
class AudioDevice;
class Engine;
class InputBackend;
class Renderer;
} // namespace eng

namespace app {

/// An open window with its GL renderer, the input back end that polls its events and the app
/// services that act on it (full screen, opening addresses, the window's size).
class DisplayWindow {
public:
    virtual ~DisplayWindow() = default;
    virtual eng::Renderer& renderer() = 0;
    /// Handed over once; the window must outlive them.
    virtual std::unique_ptr<eng::InputBackend> takeInput() = 0;
    virtual std::unique_ptr<eng::AppServices> takeAppServices() = 0;
    virtual void toggleFullscreen() = 0;
};

/// The back ends a run on a display needs (window, GL, sound, the developer overlay). They live in
/// a module of their own beside the program, opened only when a run shows a window, so headless
/// runs never load SDL, GL or OpenAL.
class DisplayBackends {
public:
    virtual ~DisplayBackends() = default;
    /// A window (hidden: offscreen rendering); nullptr, with a log line, when none can be opened.
    virtual std::unique_ptr<DisplayWindow> openWindow(const std::string& title, bool hidden) = 0;
    /// The sound device; nullptr when none opens.
    virtual std::unique_ptr<eng::AudioDevice> openAudio() = 0;
    /// The developer overlay's draw call, made inside the renderer's Dear ImGui frame.
    virtual std::function<void()> developerOverlay(eng::Engine& engine) = 0;
};

/// File name of the display module, looked for in the program's own folder.
inline constexpr const char* kDisplayModuleName = "libbusgame_display.so";
/// The function the module exports; it returns the module's DisplayBackends, alive until exit.
inline constexpr const char* kDisplayModuleEntry = "busgame_display_backends";

/// Opens the display module once for the process (it stays loaded until exit). Returns nullptr and
/// sets `error` when it is missing or broken.
DisplayBackends* displayBackends(std::string* error);

} // namespace app
