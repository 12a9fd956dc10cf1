/*
 * Carries out on the desktop what SimulatedAndroidBridge has already decoded from Java-style
 * calls. That base class calls the hooks here, which act through AppServices or only log. A text
 * share, bare or wrapped in a chooser, goes through startActivity to share().
 */
#include "engine/platform/desktop_android_bridge.h"

#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "engine/platform/web_address.h"

namespace eng {

DesktopAndroidBridge::DesktopAndroidBridge(AppServices& app, DesktopBridgeSettings settings)
    : m_app(app), m_settings(settings) {}

void DesktopAndroidBridge::startActivity(const Intent& intent) {
    // The title sits on the chooser, while subject and text sit on the intent it wraps. A chooser
    // with no target, or one wrapping something other than a text send, falls through to the
    // warning.
    if (intent.action == android::kActionChooser && intent.target) {
        const Intent& offered = *intent.target;
        // rfind from position 0 is a prefix test: "text/plain" passes, "image/png" does not.
        if (offered.action == android::kActionSend && offered.type.rfind("text/", 0) == 0) {
            share(offered, intent.extra(android::kExtraTitle));
            return;
        }
    } else if (intent.action == android::kActionSend && intent.type.rfind("text/", 0) == 0) {
        share(intent, "");
        return;
    }
    logWarning("Android bridge: starting an activity for '{}' is not supported on the desktop",
               intent.action);
}

void DesktopAndroidBridge::share(const Intent& send, const std::string& title) {
    const std::string subject = send.extra(android::kExtraSubject);
    const std::string text = send.extra(android::kExtraText);
    // A failed copy changes only the log line; the mail composer is opened either way.
    const bool copied = m_app.setClipboardText(text);
    logInfo("{}: \"{}\" {}; opening a mail composer", title.empty() ? "Share" : title, subject,
            copied ? "copied to the clipboard" : "(no clipboard)");
    m_app.openUrl(mailtoAddress(subject, text));
}

void DesktopAndroidBridge::runOnUiThread(JavaRunnable runnable) {
    if (runnable) {
        runnable();
    }
}

void DesktopAndroidBridge::pluginCall(const std::string& method) {
    if (method == "EnableImmersiveMode" || method == "ImmersiveModeFromCache") {
        if (m_settings.immersiveFullscreen) {
            m_app.setFullscreen(true);
        } else if (!m_immersiveLogged) {
            // Remembered per bridge so that repeated calls log the hint once.
            m_immersiveLogged = true;
            logInfo("Immersive mode: the desktop keeps its window (the edition setting "
                    "platform/immersiveFullscreen turns it into borderless full screen)");
        }
        return;
    }
    logInfo("Android bridge: {} has no meaning on the desktop (nothing to pin)", method);
}

void DesktopAndroidBridge::unsupported(const Call& call) {
    logWarning("Android bridge: {} is not supported on the desktop", call.text());
}

} // namespace eng
