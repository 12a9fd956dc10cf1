#pragma once
#include "engine/core/registry.h"
#include "engine/platform/android_bridge.h"

#include <mutex>

namespace game {

/// Keeps Android's system bars hidden for the whole run: asks the immersive-mode plug-in for
/// immersive mode when it is created and again whenever the app regains focus while not paused,
/// and can pin the app to the screen. All through the platform's bridge to Java. The first enabler
/// of an engine is kept across scene loads; a later one asks once more, then removes itself.
class ImmersiveModeEnabler : public eng::Component {
public:
    /// The game's current activity, once obtained.
    eng::JavaRef playerActivity;
    /// The plug-in's instance, once obtained; empty in the editor or without the plug-in.
    eng::JavaRef javaObj;
    /// The last class looked up; released after each use.
    eng::JavaRef javaClass;
    bool paused = false;

    /// Whether an enabler already exists in this engine (the kept one).
    static bool created(const eng::Engine& engine);

    void PinThisApp();
    void UnPinThisApp();

    void onCreated() override;
    void onApplicationPause(bool pauseStatus) override;
    void onApplicationFocus(bool hasFocus) override;
    void onDestroyed() override;

    static void describe(eng::TypeBuilder<ImmersiveModeEnabler>& t);

private:
    void HideNavigationBar();
    /// Asks the activity to run `method` of the plug-in on its UI thread: the instance method
    /// EnableImmersiveMode, or the static ImmersiveModeFromCache through the instance's class.
    void postToUiThread(eng::AndroidBridge& bridge, const char* method, bool staticMethod);
    void callPluginStatic(const char* method);
    std::mutex m_lock;
};

} // namespace game
