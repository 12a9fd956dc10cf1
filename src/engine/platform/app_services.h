#pragma once
#include <string>
#include <vector>

namespace eng {

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4
};

/// Application and device services the game may ask for. The base class works everywhere (it logs
/// and records what was asked); the windowed program overrides what the desktop can really do.
class AppServices {
public:
    virtual ~AppServices() = default;

    /// Opens an address in the system's browser, store app or mail program (never through a shell).
    /// A store-app address ("market://details?id=...") that no store app here handles opens the
    /// store's web page for it instead (see storeWebPageFor; the store's host is setStoreHost).
    void openUrl(const std::string& url);
    /// Whether a store app handles "market://" addresses here (off by default: a desktop has none).
    void setStoreAppAvailable(bool available) { m_storeAppAvailable = available; }
    bool storeAppAvailable() const { return m_storeAppAvailable; }
    /// The store's web address before the path ("https://play.google.com").
    void setStoreHost(std::string host) { m_storeHost = std::move(host); }
    const std::string& storeHost() const { return m_storeHost; }

    /// Puts a text on the system clipboard; false when there is none to use.
    virtual bool setClipboardText(const std::string& text);
    const std::string& clipboardText() const { return m_clipboard; }
    /// Asks for borderless full screen (true) or the window back (false).
    virtual void setFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    bool fullscreenRequested() const { return m_fullscreen; }
    bool isAndroid() const { return m_isAndroid; }
    bool isEditor() const { return m_isEditor; }
    void setPlatformFlags(bool android, bool editor) {
        m_isAndroid = android;
        m_isEditor = editor;
    }
    virtual void setKeepScreenAwake(bool awake) { m_keepAwake = awake; }
    bool keepScreenAwake() const { return m_keepAwake; }
    virtual int screenWidth() const { return m_screenWidth; }
    virtual int screenHeight() const { return m_screenHeight; }
    void setScreenSize(int w, int h) {
        m_screenWidth = w;
        m_screenHeight = h;
    }
    virtual ScreenOrientation orientation() const {
        return m_screenWidth >= m_screenHeight ? ScreenOrientation::LandscapeLeft
                                               : ScreenOrientation::Portrait;
    }
    virtual void setActivityIndicatorStyle(int style) { m_spinnerStyle = style; }
    virtual void startActivityIndicator() { m_spinnerRunning = true; }
    virtual void stopActivityIndicator() { m_spinnerRunning = false; }
    bool activityIndicatorRunning() const { return m_spinnerRunning; }
    virtual int graphicsQualityLevel() const { return m_quality; }
    void setGraphicsQualityLevel(int level) { m_quality = level; }

    /// Every address asked for with openUrl, as asked.
    const std::vector<std::string>& openedUrls() const { return m_openedUrls; }
    /// Every address handed to the system (after the store fallback), as handed.
    const std::vector<std::string>& deliveredUrls() const { return m_deliveredUrls; }

protected:
    /// Hands an address to the system; false when nothing could handle it. The base records and
    /// logs it, and handles "market://" only when a store app is available.
    virtual bool deliverUrl(const std::string& url);
    std::vector<std::string> m_openedUrls;
    std::vector<std::string> m_deliveredUrls;
    std::string m_clipboard;

private:
    bool m_isAndroid = false;
    bool m_isEditor = false;
    bool m_keepAwake = false;
    bool m_spinnerRunning = false;
    int m_spinnerStyle = 0;
    int m_screenWidth = 1280;
    int m_screenHeight = 720;
    int m_quality = 2;
    bool m_storeAppAvailable = false;
    bool m_fullscreen = false;
    std::string m_storeHost = "https://play.google.com";
};

} // namespace eng
