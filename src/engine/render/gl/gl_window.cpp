/*
 * Opens an SDL window with an OpenGL context and keeps its size in two units, window coordinates
 * and pixels. Creation tries a short list of context kinds, building a fresh window for each, then
 * makes the context current and measures the result. The measuring step compares SDL's report with
 * what EGL or GLX says about the surface, and it runs again after window events and full-screen
 * switches. EGL and GLX can only be asked while this window's context is current; otherwise SDL's
 * figures stand.
 */
#include "engine/render/gl/gl_window.h"

#include "engine/core/log.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cmath>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#if __has_include(<epoxy/glx.h>)
#include <epoxy/glx.h>
#define BUSGAME_HAS_GLX 1
#endif

namespace eng {

namespace {

struct ContextAttempt {
    bool gles;
    int samples;
};

// Must run before SDL_CreateWindow, because SDL chooses the window's pixel format from these
// attributes. The reset drops whatever the previous attempt asked for.
void setAttributes(const ContextAttempt& attempt) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        attempt.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attempt.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, attempt.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, attempt.samples);
}

/// Size of `window`'s draw surface, asked of EGL or GLX (whichever SDL made the context with) while
/// the window's context is current; false when neither answers.
bool currentSurfaceSize(SDL_Window* window, glm::ivec2& size) {
    // The queries below read the thread's current context, so with another window current they
    // would measure the wrong surface.
    if (SDL_GL_GetCurrentWindow() != window) {
        return false;
    }
    if (epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
        EGLint w = 0, h = 0;
        EGLDisplay display = eglGetCurrentDisplay();
        EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        if (eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
            eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
            size = {w, h};
            return true;
        }
        return false;
    }
#if BUSGAME_HAS_GLX
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in first, and fails without it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && glXGetCurrentContext()) {
        // glXQueryDrawable returns no status, so a size still at zero is what marks a failed
        // query.
        unsigned w = 0, h = 0;
        glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_WIDTH, &w);
        glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_HEIGHT, &h);
        if (w > 0 && h > 0) {
            size = {static_cast<int>(w), static_cast<int>(h)};
            return true;
        }
    }
#else
    (void)window;
#endif
    return false;
}

} // namespace

std::unique_ptr<GlWindow> GlWindow::create(const GlWindowSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError("window: no video device ({}); running without a window", SDL_GetError());
        return nullptr;
    }
    // Created only after the video subsystem is up, so each later return, failed or not, is
    // balanced by the destructor's SDL_QuitSubSystem.
    std::unique_ptr<GlWindow> window(new GlWindow());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (settings.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    if (settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // Order of preference: with msaaSamples 4 the attempts are core 4x, core without
    // multisampling, ES 4x, ES without. forceGles skips the first two.
    const ContextAttempt attempts[] = {
        {false, settings.msaaSamples}, {false, 0}, {true, settings.msaaSamples}, {true, 0}};
    std::string lastError;
    for (const ContextAttempt& attempt : attempts) {
        if ((attempt.samples > 0 && settings.msaaSamples <= 0) || (settings.forceGles && !attempt.gles))
            continue;
        setAttributes(attempt);
        window->m_window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                            SDL_WINDOWPOS_CENTERED, settings.width, settings.height, flags);
        if (!window->m_window) {
            lastError = SDL_GetError();
            continue;
        }
        window->m_context = SDL_GL_CreateContext(window->m_window);
        if (window->m_context) {
            window->m_gles = attempt.gles;
            break;
        }
        // Saved before the window is destroyed, since further SDL calls may replace the error
        // text.
        lastError = SDL_GetError();
        SDL_DestroyWindow(window->m_window);
        window->m_window = nullptr;
    }
    if (!window->m_context) {
        logError("window: cannot create an OpenGL 3.3 or OpenGL ES 3.0 context ({})", lastError);
        return nullptr; // the destructor releases the video subsystem
    }
    window->m_fullscreen = settings.fullscreen;
    // The size query, the swap interval and glGetString all act on the current context, so this
    // comes first.
    SDL_GL_MakeCurrent(window->m_window, window->m_context);
    window->refreshSize();
    if (settings.vsync && SDL_GL_SetSwapInterval(-1) != 0)
        SDL_GL_SetSwapInterval(1); // adaptive vsync is optional
    if (!settings.vsync)
        SDL_GL_SetSwapInterval(0);
    // Reads back the sample count in use, which can be lower than requested after a fallback.
    int samples = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    logInfo("window: {}x{} on '{}', {} ({}, {}, {}x multisampling)", settings.width, settings.height,
            SDL_GetCurrentVideoDriver(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
            reinterpret_cast<const char*>(glGetString(GL_VERSION)), window->glslVersionLine(), samples);
    return window;
}

// The context goes before its window. Either may be null when creation failed part way.
GlWindow::~GlWindow() {
    if (m_context)
        SDL_GL_DeleteContext(m_context);
    if (m_window)
        SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlWindow::refreshSize() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    SDL_GL_GetDrawableSize(m_window, &pw, &ph);
    glm::ivec2 real{pw, ph};
    // Falls back to SDL's sizes, and also keeps the divisions below away from a zero pw or ph.
    if (!currentSurfaceSize(m_window, real) || pw <= 0 || ph <= 0 || w <= 0 || h <= 0) {
        m_windowSize = {w, h};
        m_pixelSize = {pw, ph};
        return;
    }
    // Window coordinates keep SDL's ratio of pixels to coordinates (high-DPI screens).
    m_pixelSize = real;
    // Example: SDL reports 1920 coordinates for 3840 pixels and the surface is really 2560 pixels
    // wide, so the width becomes 2560 * 1920 / 3840 = 1280.
    m_windowSize = {static_cast<int>(std::lround(static_cast<double>(real.x) * w / pw)),
                    static_cast<int>(std::lround(static_cast<double>(real.y) * h / ph))};
    const bool disagrees = real != glm::ivec2(pw, ph);
    if (disagrees && !m_sdlDisagrees) {
        logInfo("window: the drawable is {}x{} where SDL reports {}x{}; drawing at the real size", real.x,
                real.y, pw, ph);
    }
    // Remembering the last result logs a disagreement once when it begins, not on every refresh.
    m_sdlDisagrees = disagrees;
}

void GlWindow::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(m_window)) {
        refreshSize();
    }
}

void GlWindow::setFullscreen(bool fullscreen) {
    // On failure m_fullscreen keeps its old value, so the next toggle asks for the same switch
    // again.
    if (SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logWarning("window: cannot switch full screen ({})", SDL_GetError());
        return;
    }
    m_fullscreen = fullscreen;
    refreshSize();
}

void GlWindow::setTitle(const std::string& title) {
    SDL_SetWindowTitle(m_window, title.c_str());
}

void GlWindow::makeCurrent() {
    SDL_GL_MakeCurrent(m_window, m_context);
}

void GlWindow::swapBuffers() {
    SDL_GL_SwapWindow(m_window);
}

} // namespace eng
