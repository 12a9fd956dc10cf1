#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace eng {

struct GlWindowSettings {
    std::string title = "Bus";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool resizable = true;
    /// A hidden window still has a working context (offscreen rendering, tests).
    bool hidden = false;
    bool vsync = true;
    /// Multisampling of the window's own framebuffer; 0 turns it off, and it falls back to 0 when
    /// unsupported. GlRenderer multisamples the 3D views itself, so this is normally left at 0.
    int msaaSamples = 0;
    /// Asks for OpenGL ES 3.0 only, to run the mobile shader path on a desktop.
    bool forceGles = false;
};

/// An SDL window with an OpenGL 3.3 core context (or OpenGL ES 3.0 where core GL is unavailable),
/// high-DPI aware. Works with SDL's offscreen video driver (EGL) when there is no display.
class GlWindow {
public:
    /// Opens the window; logs why and returns nullptr when there is no display or no usable GL.
    static std::unique_ptr<GlWindow> create(const GlWindowSettings& settings = {});
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    SDL_Window* sdlWindow() const { return m_window; }
    void* glContext() const { return m_context; }
    /// True when the context is OpenGL ES (shaders then use "#version 300 es").
    bool isGles() const { return m_gles; }
    /// First line of every shader for this context.
    const char* glslVersionLine() const { return m_gles ? "#version 300 es" : "#version 330 core"; }

    /// Size in window coordinates (those of pointer events), matching pixelSize.
    glm::ivec2 windowSize() const { return m_windowSize; }
    /// Size of the drawable in pixels: the GL surface as it really is. SDL's own idea of the size
    /// can be wrong: on a display without a window manager a full-screen request changes what SDL
    /// reports but not the window.
    glm::ivec2 pixelSize() const { return m_pixelSize; }
    /// Reads the sizes again (a round trip to the display server); done at creation, on a
    /// full-screen switch and on every window event.
    void refreshSize();
    /// Keeps the sizes current; give it every SDL event (window events refresh them).
    void handleEvent(const SDL_Event& event);
    bool isFullscreen() const { return m_fullscreen; }
    /// Switches between a window and desktop full screen.
    void setFullscreen(bool fullscreen);
    void toggleFullscreen() { setFullscreen(!m_fullscreen); }
    void setTitle(const std::string& title);
    void makeCurrent();
    void swapBuffers();

private:
    GlWindow() = default;
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    bool m_gles = false;
    bool m_fullscreen = false;
    glm::ivec2 m_windowSize{0, 0};
    glm::ivec2 m_pixelSize{0, 0};
    bool m_sdlDisagrees = false;
};

} // namespace eng
