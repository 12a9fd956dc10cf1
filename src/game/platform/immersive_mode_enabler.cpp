/*
 * Asks a Java plug-in to hide the system bars, and posts those requests to the activity's UI
 * thread. HideNavigationBar obtains the activity and the plug-in's instance; the focus and pin
 * calls reuse these references and do nothing while the instance is empty. onDestroyed releases
 * them, but a request already posted holds references of its own.
 */
#include "game/platform/immersive_mode_enabler.h"

#include "engine/core/engine.h"
#include "engine/platform/app_services.h"
#include "game/platform/kept_instance.h"

#include <memory>

namespace game {

namespace {

/// References a posted runnable holds for itself: the activity may run it after the enabler that
/// posted it is gone.
struct HeldRefs {
    // Not owned: the bridge must outlive each posted runnable, since the destructor still calls
    // it.
    eng::AndroidBridge* bridge;
    eng::JavaRef plugin;
    eng::JavaRef activity;
    HeldRefs(eng::AndroidBridge& b, eng::JavaRef p, eng::JavaRef a)
        : bridge(&b), plugin(b.retain(p)), activity(b.retain(a)) {}
    ~HeldRefs() {
        bridge->release(plugin);
        bridge->release(activity);
    }
    // A copy would release the same two references a second time.
    HeldRefs(const HeldRefs&) = delete;
    HeldRefs& operator=(const HeldRefs&) = delete;
};

} // namespace

bool ImmersiveModeEnabler::created(const eng::Engine& engine) {
    return keptInstance<ImmersiveModeEnabler>(engine) != nullptr;
}

void ImmersiveModeEnabler::onCreated() {
    // Runs before the check for a kept enabler, so a later copy also makes its request. Destroying
    // that copy afterwards does not take the references from the posted runnable.
    if (!engine().app().isEditor()) {
        HideNavigationBar();
    }
    // Asked before this object is marked persistent; otherwise the first enabler would find itself
    // and be destroyed.
    if (!created(engine())) {
        engine().markPersistent(&gameObject());
    } else {
        engine().destroy(&gameObject());
    }
}

void ImmersiveModeEnabler::HideNavigationBar() {
    std::lock_guard lock(m_lock);
    eng::AndroidBridge* bridge = engine().androidBridge();
    if (!bridge) {
        return;
    }
    javaClass = bridge->findClass(eng::android::kPlayerClass);
    playerActivity = javaClass ? bridge->getStatic(javaClass, eng::android::kCurrentActivityField).asRef()
                               : eng::JavaRef{};
    bridge->release(javaClass);
    javaClass = {};
    // Without an activity there is no UI thread to post to, so the plug-in is not looked up.
    if (!playerActivity) {
        return;
    }
    javaClass = bridge->findClass(eng::android::kImmersivePluginClass);
    javaObj = javaClass ? bridge->callStatic(javaClass, "instance", {}).asRef() : eng::JavaRef{};
    if (javaObj) {
        postToUiThread(*bridge, "EnableImmersiveMode", false);
    }
    bridge->release(javaClass);
    javaClass = {};
}

void ImmersiveModeEnabler::postToUiThread(eng::AndroidBridge& bridge, const char* method, bool staticMethod) {
    // Copies of the runnable share this one holder, so the references are released once, when the
    // last copy goes. method is captured as a bare pointer and must outlive the runnable, as the
    // string literals passed here do.
    auto held = std::make_shared<HeldRefs>(bridge, javaObj, playerActivity);
    eng::JavaRunnable runnable = [held, method, staticMethod] {
        eng::AndroidBridge& b = *held->bridge;
        if (staticMethod) {
            eng::JavaClass pluginClass(b, b.classOf(held->plugin));
            pluginClass.callStatic(method, {held->activity});
        } else {
            b.call(held->plugin, method, {held->activity});
        }
    };
    bridge.call(playerActivity, "runOnUiThread", {std::move(runnable)});
}

void ImmersiveModeEnabler::onApplicationPause(bool pauseStatus) {
    paused = pauseStatus;
}

void ImmersiveModeEnabler::onApplicationFocus(bool hasFocus) {
    eng::AndroidBridge* bridge = engine().androidBridge();
    // Focus regained while paused is still true posts nothing.
    if (hasFocus && javaObj && !paused && bridge) {
        postToUiThread(*bridge, "ImmersiveModeFromCache", true);
    }
}

void ImmersiveModeEnabler::callPluginStatic(const char* method) {
    eng::AndroidBridge* bridge = engine().androidBridge();
    if (!javaObj || !bridge) {
        return;
    }
    // The class comes from the instance already held, so no lookup by name is needed. Unlike
    // postToUiThread, this calls the plug-in directly on the caller's thread.
    eng::JavaClass pluginClass(*bridge, bridge->classOf(javaObj));
    pluginClass.callStatic(method, {playerActivity});
}

void ImmersiveModeEnabler::PinThisApp() {
    callPluginStatic("EnableAppPin");
}

void ImmersiveModeEnabler::UnPinThisApp() {
    callPluginStatic("DisableAppPin");
}

void ImmersiveModeEnabler::onDestroyed() {
    if (eng::AndroidBridge* bridge = engine().androidBridge()) {
        bridge->release(javaObj);
        bridge->release(playerActivity);
    }
    // Emptied after the release so that a later focus or pin call sees no instance and stops
    // early.
    javaObj = {};
    playerActivity = {};
}

void ImmersiveModeEnabler::describe(eng::TypeBuilder<ImmersiveModeEnabler>& t) {
    t.name("ImmersiveModeEnabler").field("paused", &ImmersiveModeEnabler::paused);
    t.op("PinThisApp", &ImmersiveModeEnabler::PinThisApp)
        .op("UnPinThisApp", &ImmersiveModeEnabler::UnPinThisApp);
}

} // namespace game
