#pragma once
// The JNI bridge's state and its conversions between the bridge's values and Java's, shared by
// jni_android_bridge.cpp (classes, members, calls) and jni_values.cpp (texts, boxes, overloads).
#include "engine/platform/android/jni_android_bridge.h"

#include <jni.h>
#include <map>
#include <mutex>
#include <string>

namespace eng {

struct JniAndroidBridge::Impl {
    std::mutex mutex;
    std::map<uint64_t, jobject> refs; // global references
    uint64_t next = 1;

    // java.lang and java.lang.reflect, as global references, with the members used.
    jclass classClass{}, stringClass{}, booleanClass{}, integerClass{}, longClass{}, floatClass{},
        doubleClass{};
    jclass numberClass{}, runnableClass{}, modifierClass{}, throwableClass{};
    jobject classLoader{};
    jclass nativeRunnable{};
    jmethodID getMethods{}, getConstructors{}, getField{}, isInstance{}, isAssignableFrom{}, isPrimitive{};
    jmethodID getName{}, methodName{}, methodParams{}, methodModifiers{}, invoke{};
    jmethodID ctorParams{}, newInstance{}, fieldGet{}, isStatic{}, loadClass{}, getClassOfObject{};
    jmethodID booleanValueOf{}, integerValueOf{}, longValueOf{}, floatValueOf{}, doubleValueOf{};
    jmethodID booleanValue{}, longValue{}, doubleValue{}, stringFromBytes{}, stringGetBytes{};
    jmethodID throwableToString{}, throwableCause{}, nativeRunnableInit{};

    jclass globalClass(JNIEnv* e, const char* name) {
        jclass local = e->FindClass(name);
        auto global = static_cast<jclass>(e->NewGlobalRef(local));
        e->DeleteLocalRef(local);
        return global;
    }

    bool init(JNIEnv* e);
    /// Clears a pending Java exception and tells what it was ("" when there was none). Nothing else
    /// may call into Java while an exception is pending.
    std::string takeException(JNIEnv* e);
    /// Logs and clears a pending Java exception; true when there was one.
    bool failed(JNIEnv* e, const std::string& what);
    std::string text(JNIEnv* e, jstring s);
    jstring javaString(JNIEnv* e, const std::string& s);
    std::string classNameOf(JNIEnv* e, jclass c);

    JavaRef hand(JNIEnv* e, jobject local);
    jobject object(JavaRef ref);
    JavaValue toValue(JNIEnv* e, jobject local);
    jobject box(JNIEnv* e, const JavaValue& v);
    /// The argument boxed as the parameter type takes it (an Integer for an int, a Float for a float).
    jobject boxFor(JNIEnv* e, jclass paramType, const JavaValue& v);
    bool fits(JNIEnv* e, jobject paramType, const JavaValue& arg);
    bool allFit(JNIEnv* e, jobjectArray params, const JavaArgs& args);
    /// Whether the parameter type is the argument's own Java type (String for a text, int or long
    /// for a whole number, the object's class for a reference), not merely one it fits.
    bool exact(JNIEnv* e, jclass paramType, const JavaValue& arg);
    /// How well a parameter list takes the arguments: -1 when it does not, else the number of
    /// parameters that are exactly the arguments' types (Java's overloads: putExtra(String, String)
    /// over putExtra(String, Serializable)).
    int match(JNIEnv* e, jobjectArray params, const JavaArgs& args);
    jobjectArray boxAll(JNIEnv* e, jobjectArray params, const JavaArgs& args);
    jobject findMethod(JNIEnv* e, jclass c, const std::string& name, const JavaArgs& args, bool wantStatic);
    JavaValue invokeMethod(JNIEnv* e, jobject target, jclass c, const std::string& name, const JavaArgs& args,
                           bool wantStatic);
};

/// Keeps a runnable for Java to run once (a NativeRunnable carries the handle).
int64_t keepRunnable(JavaRunnable run);
/// The runnable of a handle, taken out of keeping; empty when it ran already.
JavaRunnable takeRunnable(int64_t handle);

} // namespace eng
