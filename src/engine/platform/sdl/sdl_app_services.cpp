/*
 * Connects the app services to SDL for links, clipboard, screen saver, and screen size and
 * orientation. The setters call the AppServices version first, then SDL or the window owner's
 * handler. SDL's video parts are used only once its video subsystem is running; otherwise the size
 * and orientation queries return the base class's values.
 */
#include "engine/platform/sdl/sdl_app_services.h"

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_orientation.h"

#include <SDL.h>

namespace eng {

namespace {
bool allowedScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "market://", "mailto:"}) {
        if (url.rfind(scheme, 0) == 0) {
            return true;
        }
    }
    return false;
}
} // namespace

bool SdlAppServices::deliverUrl(const std::string& url) {
    if (!allowedScheme(url)) {
        logError("Open URL refused (not a web, store or mail address): {}", url);
        return false;
    }
    // A store address fails quietly without a store app, before it is recorded or handed to SDL.
    if (url.rfind("market://", 0) == 0 && !storeAppAvailable()) {
        return false;
    }
    // Recorded before the attempt, so an address stays in the list even if SDL then fails to open
    // it.
    m_deliveredUrls.push_back(url);
    logInfo("Open URL: {}", url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        logWarning("Open URL failed: {}", SDL_GetError());
        return false;
    }
    return true;
}

bool SdlAppServices::setClipboardText(const std::string& text) {
    // Called first so that the base class has the text even when false is returned below.
    AppServices::setClipboardText(text);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        logWarning("No clipboard without a window: the text is kept by the game only");
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        logWarning("The clipboard refused the text: {}", SDL_GetError());
        return false;
    }
    return true;
}

void SdlAppServices::setFullscreen(bool fullscreen) {
    AppServices::setFullscreen(fullscreen);
    if (m_fullscreenHandler) {
        m_fullscreenHandler(fullscreen);
    }
}

void SdlAppServices::setKeepScreenAwake(bool awake) {
    AppServices::setKeepScreenAwake(awake);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return;
    }
    if (awake) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

// Asks the size source first, then the window, then display 0. The first one present decides: if
// it reports a zero or negative size the result is false, without trying the next. The outputs may
// have been written by then, so use them only on true.
bool SdlAppServices::displaySize(int& width, int& height) const {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return false;
    }
    if (m_sizeSource) {
        const glm::ivec2 size = m_sizeSource();
        width = size.x;
        height = size.y;
        return width > 0 && height > 0;
    }
    if (m_window) {
        SDL_GetWindowSize(m_window, &width, &height);
        return width > 0 && height > 0;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

int SdlAppServices::screenWidth() const {
    int w = 0, h = 0;
    return displaySize(w, h) ? w : AppServices::screenWidth();
}

int SdlAppServices::screenHeight() const {
    int w = 0, h = 0;
    return displaySize(w, h) ? h : AppServices::screenHeight();
}

ScreenOrientation SdlAppServices::orientation() const {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        ScreenOrientation o = orientationFromSdl(SDL_GetDisplayOrientation(0));
        // When SDL does not know the orientation, the shape decides: 1920x1080 is LandscapeLeft,
        // 600x800 is Portrait, and a square counts as landscape. The shape is the window's when
        // one is set, not the display's.
        if (o != ScreenOrientation::Unknown) {
            return o;
        }
        int w = 0, h = 0;
        if (displaySize(w, h)) {
            return w >= h ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
        }
    }
    return AppServices::orientation();
}

} // namespace eng
