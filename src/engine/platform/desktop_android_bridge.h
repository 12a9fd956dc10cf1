#pragma once
#include "engine/platform/simulated_android_bridge.h"

namespace eng {

class AppServices;

/// What the desktop does with the immersive-mode plug-in's calls.
struct DesktopBridgeSettings {
    /// Immersive mode gives borderless full screen (off: the window stays as the player left it).
    bool immersiveFullscreen = false;
};

/// The bridge on a desktop, where there is no Java: it understands the few calls the game makes and
/// does what a desktop user expects of them; every other call is logged as unsupported and answered
/// with null.
///
/// - Starting a share intent ("text/plain", with or without its chooser) copies its text to the
///   clipboard and opens a mail composer on a percent-encoded "mailto:" address with the subject and
///   the text, through the open-URL service (never a shell).
/// - runOnUiThread runs the runnable at once: the desktop's UI thread is the calling thread.
/// - The immersive plug-in's EnableImmersiveMode and ImmersiveModeFromCache switch to borderless
///   full screen when the settings ask for it, and otherwise only log; EnableAppPin and
///   DisableAppPin have no desktop meaning and only log.
class DesktopAndroidBridge : public SimulatedAndroidBridge {
public:
    DesktopAndroidBridge(AppServices& app, DesktopBridgeSettings settings = {});
    const DesktopBridgeSettings& settings() const { return m_settings; }

protected:
    void startActivity(const Intent& intent) override;
    void runOnUiThread(JavaRunnable runnable) override;
    void pluginCall(const std::string& method) override;
    void unsupported(const Call& call) override;

private:
    void share(const Intent& send, const std::string& title);
    AppServices& m_app;
    DesktopBridgeSettings m_settings;
    bool m_immersiveLogged = false;
};

} // namespace eng
