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

    /// Opens an address in the system's browser or store app (never through a shell).
    virtual void openUrl(const std::string& url);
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

    const std::vector<std::string>& openedUrls() const { return m_openedUrls; }

protected:
    std::vector<std::string> m_openedUrls;

private:
    bool m_isAndroid = false;
    bool m_isEditor = false;
    bool m_keepAwake = false;
    bool m_spinnerRunning = false;
    int m_spinnerStyle = 0;
    int m_screenWidth = 1280;
    int m_screenHeight = 720;
    int m_quality = 2;
};

} // namespace eng
