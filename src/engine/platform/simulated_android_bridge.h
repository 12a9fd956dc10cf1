#pragma once
#include "engine/platform/android_bridge.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace eng {

/// An in-memory model of the few Android classes the game reaches through the bridge, shared by
/// the recording twin and the desktop back end:
///
/// - android.content.Intent: the constructor (no arguments, or an action), the constants ACTION_SEND,
///   ACTION_CHOOSER, EXTRA_SUBJECT, EXTRA_TEXT, EXTRA_INTENT and EXTRA_TITLE, setAction, setType,
///   putExtra (each returns the intent) and the static createChooser(intent, title);
/// - the player class (android::kPlayerClass) with its static field "currentActivity": an activity
///   whose startActivity(intent) and runOnUiThread(runnable) go to the back end's hooks;
/// - the immersive-mode plug-in (android::kImmersivePluginClass): its static "instance", the
///   instance method EnableImmersiveMode(activity) and the static ImmersiveModeFromCache,
///   EnableAppPin and DisableAppPin (each taking the activity), all handed to pluginCall.
///
/// Every call is recorded (calls()). Anything else is answered with null and reported to
/// unsupported().
class SimulatedAndroidBridge : public AndroidBridge {
public:
    /// What an intent object holds.
    struct Intent {
        std::string action;
        std::string type;
        /// Text extras by key (EXTRA_SUBJECT, EXTRA_TEXT, EXTRA_TITLE ...).
        std::map<std::string, std::string> extras;
        /// The intent a chooser offers (its EXTRA_INTENT), or null.
        std::shared_ptr<const Intent> target;
        std::string extra(const std::string& key) const;
    };
    /// One call through the bridge.
    struct Call {
        /// "findClass", "new", "getStatic", "callStatic", "call", "classOf", "retain" or "release".
        std::string kind;
        /// The class name, or what the object is ("activity", "intent", "plugin", ...).
        std::string target;
        std::string member;
        std::vector<std::string> args;
        /// One line: "call activity.startActivity(ref#5)".
        std::string text() const;
    };

    JavaRef findClass(const std::string& className) override;
    JavaRef newObject(const std::string& className, const JavaArgs& args) override;
    JavaValue getStatic(JavaRef javaClass, const std::string& field) override;
    JavaValue callStatic(JavaRef javaClass, const std::string& method, const JavaArgs& args) override;
    JavaValue call(JavaRef object, const std::string& method, const JavaArgs& args) override;
    JavaRef classOf(JavaRef object) override;
    JavaRef retain(JavaRef ref) override;
    void release(JavaRef ref) override;

    /// Whether "currentActivity" gives an activity (false: a platform without one).
    void setActivityAvailable(bool available) { m_activityAvailable = available; }
    /// Whether the immersive-mode plug-in ships with the game (false: its class is not found).
    void setPluginAvailable(bool available) { m_pluginAvailable = available; }

    /// Every call so far, in order.
    std::vector<Call> calls() const;
    void clearCalls();
    /// References handed out and not yet released.
    size_t liveReferences() const;
    /// The intent an object reference stands for, or null.
    std::shared_ptr<const Intent> intentOf(JavaRef ref) const;

protected:
    /// The activity was asked to start `intent` (a snapshot).
    virtual void startActivity(const Intent& intent) = 0;
    /// The activity was asked to run `runnable` on its UI thread.
    virtual void runOnUiThread(JavaRunnable runnable) = 0;
    /// A plug-in method was called ("EnableImmersiveMode", "ImmersiveModeFromCache", "EnableAppPin",
    /// "DisableAppPin").
    virtual void pluginCall(const std::string& method) = 0;
    /// A call the model does not know; it was answered with null.
    virtual void unsupported(const Call& call) {}

private:
    enum class Kind { IntentClass, PlayerClass, PluginClass, Intent, Activity, Plugin };
    struct Entity {
        Kind kind;
        std::shared_ptr<Intent> intent; // Kind::Intent
    };
    using EntityPtr = std::shared_ptr<Entity>;

    JavaRef hand(const EntityPtr& entity);
    EntityPtr entity(JavaRef ref) const;
    EntityPtr classEntity(Kind kind);
    Call record(std::string kind, std::string target, std::string member, const JavaArgs& args);
    JavaValue intentCall(Entity& intent, JavaRef self, const std::string& method, const JavaArgs& args,
                         bool* known);
    JavaValue activityCall(const std::string& method, const JavaArgs& args, bool* known);
    static const char* nameOf(Kind kind);

    mutable std::mutex m_mutex;
    std::map<uint64_t, EntityPtr> m_refs;
    std::map<Kind, EntityPtr> m_singletons;
    uint64_t m_nextRef = 1;
    std::vector<Call> m_calls;
    bool m_activityAvailable = true;
    bool m_pluginAvailable = true;
};

} // namespace eng
