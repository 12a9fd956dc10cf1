// The display module: SDL windows with GL renderers, OpenAL sound and the developer overlay, behind
// the program's DisplayBackends interface. Built as a shared module beside the program; it uses the
// engine's code from the program itself, which exports it.
#include "app/display/developer_overlay.h"
#include "app/display_module.h"
#include "engine/audio/openal/openal_audio_device.h"
#include "engine/input/sdl/sdl_input_backend.h"
#include "engine/platform/sdl/sdl_app_services.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/gl/gl_window.h"

#include <SDL.h>

namespace app {

namespace {

class SdlDisplayWindow final : public DisplayWindow {
public:
    SdlDisplayWindow(std::unique_ptr<eng::GlWindow> window, std::unique_ptr<eng::GlRenderer> renderer)
        : m_window(std::move(window)), m_renderer(std::move(renderer)) {}
    ~SdlDisplayWindow() override {
        m_renderer.reset(); // its GL objects go before the context
        m_window.reset();
    }

    eng::Renderer& renderer() override { return *m_renderer; }

    std::unique_ptr<eng::InputBackend> takeInput() override {
        auto backend = std::make_unique<eng::SdlInputBackend>();
        backend->setWindow(m_window->sdlWindow());
        // Layout and touch positions follow the window's real size, which SDL does not always know.
        backend->setWindowSizeSource(realSize());
        eng::GlRenderer* renderer = m_renderer.get();
        backend->setEventFilter([renderer](const SDL_Event& e) { return renderer->processEvent(e); });
        return backend;
    }

    std::unique_ptr<eng::AppServices> takeAppServices() override {
        auto services = std::make_unique<eng::SdlAppServices>();
        services->setWindow(m_window->sdlWindow());
        services->setWindowSizeSource(realSize());
        eng::GlWindow* window = m_window.get();
        services->setFullscreenHandler([window](bool fullscreen) { window->setFullscreen(fullscreen); });
        return services;
    }

    void toggleFullscreen() override { m_window->toggleFullscreen(); }

private:
    std::function<glm::ivec2()> realSize() const {
        eng::GlWindow* window = m_window.get();
        return [window] { return window->windowSize(); };
    }

    std::unique_ptr<eng::GlWindow> m_window;
    std::unique_ptr<eng::GlRenderer> m_renderer;
};

class SdlDisplayBackends final : public DisplayBackends {
public:
    std::unique_ptr<DisplayWindow> openWindow(const std::string& title, bool hidden) override {
        eng::GlWindowSettings settings;
        settings.title = title;
        settings.hidden = hidden;
        settings.vsync = !hidden;
        auto window = eng::GlWindow::create(settings);
        if (!window) {
            return nullptr;
        }
        auto renderer = eng::GlRenderer::create(*window);
        if (!renderer) {
            return nullptr;
        }
        return std::make_unique<SdlDisplayWindow>(std::move(window), std::move(renderer));
    }

    std::unique_ptr<eng::AudioDevice> openAudio() override { return eng::OpenAlAudioDevice::open(); }

    std::function<void()> developerOverlay(eng::Engine& engine) override {
        auto overlay = std::make_shared<DeveloperOverlay>(engine);
        return [overlay] { overlay->draw(); };
    }
};

} // namespace

} // namespace app

extern "C" __attribute__((visibility("default"))) app::DisplayBackends* busgame_display_backends() {
    static app::SdlDisplayBackends backends;
    return &backends;
}
