#pragma once
#include "engine/platform/app_services.h"

#include <functional>
#include <glm/glm.hpp>

struct SDL_Window;

namespace eng {

/// App services backed by SDL: links open in the system's browser through SDL_OpenURL (never a
/// shell), the clipboard is SDL's, keep-awake turns the screen saver off, and the screen size and
/// orientation come from the window (when one is set) or the display. Without SDL video everything falls back
/// to the base class's recorded values.
class SdlAppServices : public AppServices {
public:
    /// When set, screenWidth/Height report this window's size instead of the display's.
    void setWindow(SDL_Window* window) { m_window = window; }
    /// The window's real size, when its owner knows it better than SDL does.
    void setWindowSizeSource(std::function<glm::ivec2()> source) { m_sizeSource = std::move(source); }
    /// Full screen is the window's owner's to switch; this is how to ask it.
    void setFullscreenHandler(std::function<void(bool)> handler) { m_fullscreenHandler = std::move(handler); }
    /// Copies the text to SDL's clipboard (needs SDL video); false when there is none.
    bool setClipboardText(const std::string& text) override;
    void setFullscreen(bool fullscreen) override;
    void setKeepScreenAwake(bool awake) override;
    int screenWidth() const override;
    int screenHeight() const override;
    ScreenOrientation orientation() const override;

protected:
    /// Only http, https, market and mailto addresses are opened; anything else is refused and logged.
    bool deliverUrl(const std::string& url) override;

private:
    bool displaySize(int& width, int& height) const;
    SDL_Window* m_window = nullptr;
    std::function<glm::ivec2()> m_sizeSource;
    std::function<void(bool)> m_fullscreenHandler;
};

} // namespace eng
