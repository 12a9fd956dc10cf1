#pragma once
#include "engine/platform/android_bridge.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace eng {

/// The bridge on Android: Java Native Interface through SDL's activity (SDL_AndroidGetJNIEnv
/// attaches the calling thread). Classes are looked up through the activity's class loader, so the
/// game's own classes are found from any thread; fields, constructors and methods are found by
/// reflection, by name and by the count and kinds of the arguments (a text fits a String or
/// CharSequence parameter, a reference any parameter its object is an instance of), and invoked
/// with boxed arguments. The player class's "currentActivity" is SDL's activity. A runnable becomes
/// an org.citybus.bridge.NativeRunnable (java/ beside this file) that runs the C++ function once,
/// on whichever thread runs it. A Java exception is logged and gives a null result.
///
/// Built only for Android (the platform switch in CMake); the Java classes in java/ go into the
/// Android project.
class JniAndroidBridge : public AndroidBridge {
public:
    JniAndroidBridge();
    ~JniAndroidBridge() override;

    JavaRef findClass(const std::string& className) override;
    JavaRef newObject(const std::string& className, const JavaArgs& args) override;
    JavaValue getStatic(JavaRef javaClass, const std::string& field) override;
    JavaValue callStatic(JavaRef javaClass, const std::string& method, const JavaArgs& args) override;
    JavaValue call(JavaRef object, const std::string& method, const JavaArgs& args) override;
    JavaRef classOf(JavaRef object) override;
    JavaRef retain(JavaRef ref) override;
    void release(JavaRef ref) override;

    /// Runs and forgets the runnable a NativeRunnable carries (called from its native method).
    static void runNative(int64_t handle);

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace eng
