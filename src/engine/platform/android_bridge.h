#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace eng {

/// A class or an object on the Java side, as the bridge hands it out; 0 is none. A reference stays
/// valid until it is released.
struct JavaRef {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const JavaRef&) const = default;
};

/// Code for the Java side to run later, on the activity's UI thread (java.lang.Runnable).
using JavaRunnable = std::function<void()>;

/// A value passed to or returned by a Java member: null, a boolean, a whole number, a number, a
/// text, a class or object reference, or a runnable.
class JavaValue {
public:
    enum class Kind { Null, Bool, Int, Double, String, Ref, Runnable };

    JavaValue() = default;
    JavaValue(bool v) : m_value(v) {}
    JavaValue(int v) : m_value(static_cast<int64_t>(v)) {}
    JavaValue(int64_t v) : m_value(v) {}
    JavaValue(double v) : m_value(v) {}
    JavaValue(std::string v) : m_value(std::move(v)) {}
    JavaValue(const char* v) : m_value(std::string(v)) {}
    JavaValue(JavaRef v) : m_value(v) {}
    JavaValue(JavaRunnable v) : m_value(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool asBool() const;
    int64_t asInt() const;
    double asDouble() const;
    /// The text, or "" for any other kind.
    std::string asString() const;
    /// The reference, or none for any other kind.
    JavaRef asRef() const;
    /// The runnable, or an empty function for any other kind.
    JavaRunnable asRunnable() const;
    /// A short readable form for logs and records: null, true, 3, "text", ref#4, runnable.
    std::string describe() const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, JavaRef, JavaRunnable> m_value;
};

using JavaArgs = std::vector<JavaValue>;

/// The platform's bridge to Java on Android: look up classes, make objects, read static fields,
/// call static and instance methods by name, and pass runnables that the Java side runs on its UI
/// thread. A method is chosen by its name and by the count and kinds of the arguments. Failures
/// (no such class, member or object, a Java exception) are logged and give a null result.
///
/// Back ends: RecordingAndroidBridge (tests: records every call, models the few Android classes
/// the game uses), DesktopAndroidBridge (desktop: does what a desktop user expects for those
/// calls), JniAndroidBridge (Android: JNI through SDL's activity). Every method may be called from
/// any thread.
class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;

    /// The class of this fully qualified name ("android.content.Intent"), or none.
    virtual JavaRef findClass(const std::string& className) = 0;
    /// A new object of the class, made by the constructor that takes `args`, or none.
    virtual JavaRef newObject(const std::string& className, const JavaArgs& args) = 0;
    /// The value of a static field of a class.
    virtual JavaValue getStatic(JavaRef javaClass, const std::string& field) = 0;
    virtual JavaValue callStatic(JavaRef javaClass, const std::string& method, const JavaArgs& args) = 0;
    virtual JavaValue call(JavaRef object, const std::string& method, const JavaArgs& args) = 0;
    /// The class of an object, to reach its static members through it.
    virtual JavaRef classOf(JavaRef object) = 0;
    /// Another reference to the same class or object (released on its own), or none.
    virtual JavaRef retain(JavaRef ref) = 0;
    /// Lets go of a reference; it reads as none afterwards.
    virtual void release(JavaRef ref) = 0;
};

/// Names on the Java side that the game uses.
namespace android {
inline constexpr const char* kIntentClass = "android.content.Intent";
/// The class through which the platform exposes its running activity, in its static field
/// kCurrentActivityField (SDL's activity class; the JNI back end answers that field with SDL's
/// activity).
inline constexpr const char* kPlayerClass = "org.libsdl.app.SDLActivity";
inline constexpr const char* kCurrentActivityField = "currentActivity";
/// The game's immersive-mode plug-in (its main class, with a static "instance").
inline constexpr const char* kImmersivePluginClass = "com.zorvgames.immersive.ImmersiveModePlugin";

// Values of android.content.Intent's constants, as the Android platform defines them.
inline constexpr const char* kActionSend = "android.intent.action.SEND";
inline constexpr const char* kActionChooser = "android.intent.action.CHOOSER";
inline constexpr const char* kExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr const char* kExtraText = "android.intent.extra.TEXT";
inline constexpr const char* kExtraIntent = "android.intent.extra.INTENT";
inline constexpr const char* kExtraTitle = "android.intent.extra.TITLE";
} // namespace android

class JavaObject;

/// A reference of a bridge that is released when it goes out of scope (or is replaced). Base of
/// JavaClass and JavaObject; the bridge must outlive it.
class HeldJavaRef {
public:
    HeldJavaRef() = default;
    /// Takes over `ref` (a result of the bridge) for release.
    HeldJavaRef(AndroidBridge& bridge, JavaRef ref) : m_bridge(&bridge), m_ref(ref) {}
    ~HeldJavaRef() { reset(); }
    HeldJavaRef(HeldJavaRef&& other) noexcept { *this = std::move(other); }
    HeldJavaRef& operator=(HeldJavaRef&& other) noexcept;
    HeldJavaRef(const HeldJavaRef&) = delete;
    HeldJavaRef& operator=(const HeldJavaRef&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_ref); }
    JavaRef ref() const { return m_ref; }
    AndroidBridge* bridge() const { return m_bridge; }
    /// Releases the reference now.
    void reset();

protected:
    AndroidBridge* m_bridge = nullptr;
    JavaRef m_ref;
};

/// A class reference that is released when it goes out of scope.
class JavaClass : public HeldJavaRef {
public:
    JavaClass() = default;
    JavaClass(AndroidBridge& bridge, const std::string& className)
        : HeldJavaRef(bridge, bridge.findClass(className)) {}
    JavaClass(AndroidBridge& bridge, JavaRef ref) : HeldJavaRef(bridge, ref) {}

    /// A static field's value; an object in it is let go at once (getStaticObject keeps it).
    JavaValue getStatic(const std::string& field) const;
    /// An object held in a static field, taken over for release.
    JavaObject getStaticObject(const std::string& field) const;
    JavaValue callStatic(const std::string& method, const JavaArgs& args = {}) const;
    /// An object result of a static method, taken over for release.
    JavaObject callStaticObject(const std::string& method, const JavaArgs& args = {}) const;
};

/// An object reference that is released when it goes out of scope (or is replaced).
class JavaObject : public HeldJavaRef {
public:
    using HeldJavaRef::HeldJavaRef;
    /// A new object of the class, made by the constructor that takes `args`.
    static JavaObject create(AndroidBridge& bridge, const std::string& className, const JavaArgs& args = {});

    /// Calls a method for its effect or a plain value; an object result is let go at once.
    JavaValue call(const std::string& method, const JavaArgs& args = {}) const;
    /// An object result of a call, taken over for release.
    JavaObject callObject(const std::string& method, const JavaArgs& args = {}) const;
    /// A static method of the object's class.
    JavaValue callStatic(const std::string& method, const JavaArgs& args = {}) const;
};

} // namespace eng
