/*
 * Converts between the bridge's values and Java objects, and judges how well arguments suit a
 * parameter list. For a call, match first uses allFit to rule out lists that cannot take the
 * arguments and then counts exact types; boxAll afterwards boxes for the chosen list and relies on
 * that check. Results come back through toValue, which copies texts and numbers and puts other
 * objects into the reference table through hand. That table is guarded by Impl's mutex, while
 * runnables waiting for Java sit in a file-wide table with its own lock. Java exceptions are
 * cleared in takeException, which failed wraps with logging.
 */
#include "engine/platform/android/jni_bridge_impl.h"

#include "engine/core/log.h"

#include <cstdint>

namespace eng {

namespace {

/// Whether a whole number fits Java's int.
bool v32(const JavaValue& v) {
    return v.asInt() >= INT32_MIN && v.asInt() <= INT32_MAX;
}

// Guards both the table and the counter. They are file-wide, not part of Impl, because runNative
// is static and has no bridge object at hand.
std::mutex g_runnableMutex;
std::map<int64_t, JavaRunnable> g_runnables;
int64_t g_nextRunnable = 1;

} // namespace

// Stores the function under a new handle; handles count up and are not reused. The entry stays
// until takeRunnable removes it, so a runnable that Java never runs remains here.
int64_t keepRunnable(JavaRunnable run) {
    std::lock_guard lock(g_runnableMutex);
    const int64_t handle = g_nextRunnable++;
    g_runnables[handle] = std::move(run);
    return handle;
}

JavaRunnable takeRunnable(int64_t handle) {
    std::lock_guard lock(g_runnableMutex);
    auto it = g_runnables.find(handle);
    if (it == g_runnables.end()) {
        return {};
    }
    // Moved out before the erase, so the caller owns the function and can run it after the lock is
    // released.
    JavaRunnable run = std::move(it->second);
    g_runnables.erase(it);
    return run;
}

bool JniAndroidBridge::Impl::failed(JNIEnv* e, const std::string& what) {
    const std::string problem = takeException(e);
    if (problem.empty()) {
        return false;
    }
    logError("Android bridge: {} failed: {}", what, problem);
    return true;
}

// Clears the exception first, because getCause and toString are Java calls and may not run while
// one is pending. The id checks allow use during init, before those ids are set.
std::string JniAndroidBridge::Impl::takeException(JNIEnv* e) {
    if (!e->ExceptionCheck()) {
        return {};
    }
    jthrowable t = e->ExceptionOccurred();
    e->ExceptionClear();
    // Method.invoke wraps what the method threw; its cause says more.
    jobject cause = throwableCause ? e->CallObjectMethod(t, throwableCause) : nullptr;
    // getCause and toString may throw as well; clearing after each keeps such a second exception
    // from spoiling the next call.
    e->ExceptionClear();
    jobject shown = cause ? cause : t;
    auto message =
        throwableToString ? static_cast<jstring>(e->CallObjectMethod(shown, throwableToString)) : nullptr;
    e->ExceptionClear();
    const std::string shownText = message ? text(e, message) : std::string();
    // Must not be empty after an exception, since failed and invokeMethod read an empty text as
    // success.
    return shownText.empty() ? std::string("(exception)") : shownText;
}

// Asks Java to encode the string and copies the bytes. A null string or a failed encoding gives
// "". An emoji such as U+1F600 takes 4 bytes this way, where modified UTF-8 would use 6.
std::string JniAndroidBridge::Impl::text(JNIEnv* e, jstring s) {
    if (!s) {
        return {};
    }
    // Through UTF-8 bytes: JNI's own string functions use a modified UTF-8.
    jstring charset = e->NewStringUTF("UTF-8");
    auto bytes = static_cast<jbyteArray>(e->CallObjectMethod(s, stringGetBytes, charset));
    if (failed(e, "String.getBytes") || !bytes) {
        return {};
    }
    const jsize n = e->GetArrayLength(bytes);
    std::string out(static_cast<size_t>(n), '\0');
    e->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(out.data()));
    return out;
}

// Reads the input as UTF-8 by its size, so zero bytes inside it are kept. Returns a local
// reference, or null after logging an exception.
jstring JniAndroidBridge::Impl::javaString(JNIEnv* e, const std::string& s) {
    jbyteArray bytes = e->NewByteArray(static_cast<jsize>(s.size()));
    e->SetByteArrayRegion(bytes, 0, static_cast<jsize>(s.size()), reinterpret_cast<const jbyte*>(s.data()));
    jstring charset = e->NewStringUTF("UTF-8");
    auto out = static_cast<jstring>(e->NewObject(stringClass, stringFromBytes, bytes, charset));
    return failed(e, "new String") ? nullptr : out;
}

std::string JniAndroidBridge::Impl::classNameOf(JNIEnv* e, jclass c) {
    return text(e, static_cast<jstring>(e->CallObjectMethod(c, getName)));
}

// Puts an object into the table under a new id and holds it with a global reference, so it lives
// until release or the bridge's end. The local reference stays the caller's. Null takes no entry.
JavaRef JniAndroidBridge::Impl::hand(JNIEnv* e, jobject local) {
    if (!local) {
        return {};
    }
    jobject global = e->NewGlobalRef(local);
    std::lock_guard lock(mutex);
    const JavaRef ref{next++};
    refs[ref.id] = global;
    return ref;
}

// Returns the table's own global reference, not a copy: callers must not delete it, and it is
// valid only until its id is released. Unknown ids give null.
jobject JniAndroidBridge::Impl::object(JavaRef ref) {
    std::lock_guard lock(mutex);
    auto it = refs.find(ref.id);
    return it == refs.end() ? nullptr : it->second;
}

JavaValue JniAndroidBridge::Impl::toValue(JNIEnv* e, jobject local) {
    if (!local) {
        return {};
    }
    if (e->IsInstanceOf(local, stringClass)) {
        return JavaValue(text(e, static_cast<jstring>(local)));
    }
    if (e->IsInstanceOf(local, booleanClass)) {
        return JavaValue(e->CallBooleanMethod(local, booleanValue) == JNI_TRUE);
    }
    // Tested before Number, because Double and Float are Numbers too and longValue would cut 2.5
    // to 2.
    if (e->IsInstanceOf(local, doubleClass) || e->IsInstanceOf(local, floatClass)) {
        return JavaValue(static_cast<double>(e->CallDoubleMethod(local, doubleValue)));
    }
    if (e->IsInstanceOf(local, numberClass)) {
        return JavaValue(static_cast<int64_t>(e->CallLongMethod(local, longValue)));
    }
    // Anything else becomes a table entry, which the receiver of the value has to release.
    return JavaValue(hand(e, local));
}

jobject JniAndroidBridge::Impl::box(JNIEnv* e, const JavaValue& v) {
    switch (v.kind()) {
    case JavaValue::Kind::Null:
        return nullptr;
    case JavaValue::Kind::Bool:
        return e->CallStaticObjectMethod(booleanClass, booleanValueOf, v.asBool() ? JNI_TRUE : JNI_FALSE);
    case JavaValue::Kind::Int: {
        const int64_t i = v.asInt();
        // The smallest box that holds the number: 5 becomes an Integer, 3000000000 a Long.
        if (i >= INT32_MIN && i <= INT32_MAX) {
            return e->CallStaticObjectMethod(integerClass, integerValueOf, static_cast<jint>(i));
        }
        return e->CallStaticObjectMethod(longClass, longValueOf, static_cast<jlong>(i));
    }
    case JavaValue::Kind::Double:
        return e->CallStaticObjectMethod(doubleClass, doubleValueOf, static_cast<jdouble>(v.asDouble()));
    case JavaValue::Kind::String:
        return javaString(e, v.asString());
    case JavaValue::Kind::Ref:
        // A global reference from the table, unlike the local ones of the other cases; boxAll
        // therefore leaves it undeleted.
        return object(v.asRef());
    case JavaValue::Kind::Runnable:
        return e->NewObject(nativeRunnable, nativeRunnableInit,
                            static_cast<jlong>(keepRunnable(v.asRunnable())));
    }
    return nullptr;
}

// Tells whether a parameter can take the argument at all, without ranking it. Primitive parameters
// are judged by name, reference parameters by Java's own assignability.
bool JniAndroidBridge::Impl::fits(JNIEnv* e, jobject paramType, const JavaValue& arg) {
    auto type = static_cast<jclass>(paramType);
    if (e->CallBooleanMethod(type, isPrimitive)) {
        const std::string name = classNameOf(e, type);
        switch (arg.kind()) {
        case JavaValue::Kind::Bool:
            return name == "boolean";
        case JavaValue::Kind::Int:
            // A whole number may go to any of these four, but to int only within its range:
            // 3000000000 fails for int and passes for long.
            return (name == "int" && v32(arg)) || name == "long" || name == "float" || name == "double";
        case JavaValue::Kind::Double:
            return name == "float" || name == "double";
        // A primitive has no null and takes no text, object or runnable.
        default:
            return false;
        }
    }
    auto assignable = [&](jclass from) {
        return e->CallBooleanMethod(type, isAssignableFrom, from) == JNI_TRUE;
    };
    switch (arg.kind()) {
    case JavaValue::Kind::Null:
        return true;
    case JavaValue::Kind::Bool:
        return assignable(booleanClass);
    case JavaValue::Kind::Int:
        // An Integer parameter refuses 3000000000; a Number or Object parameter still takes it as
        // a Long.
        return (assignable(integerClass) && v32(arg)) || assignable(longClass);
    case JavaValue::Kind::Double:
        return assignable(doubleClass);
    case JavaValue::Kind::String:
        return assignable(stringClass);
    case JavaValue::Kind::Ref: {
        jobject o = object(arg.asRef());
        return o && e->CallBooleanMethod(type, isInstance, o) == JNI_TRUE;
    }
    case JavaValue::Kind::Runnable:
        return assignable(runnableClass);
    }
    return false;
}

bool JniAndroidBridge::Impl::allFit(JNIEnv* e, jobjectArray params, const JavaArgs& args) {
    // Equal counts are what let match and boxAll index the parameters by argument position.
    if (e->GetArrayLength(params) != static_cast<jsize>(args.size())) {
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        jobject p = e->GetObjectArrayElement(params, static_cast<jsize>(i));
        const bool ok = fits(e, p, args[i]);
        e->DeleteLocalRef(p);
        if (!ok) {
            return false;
        }
    }
    return true;
}

jobject JniAndroidBridge::Impl::boxFor(JNIEnv* e, jclass paramType, const JavaValue& v) {
    if (v.kind() != JavaValue::Kind::Int && v.kind() != JavaValue::Kind::Double) {
        return box(e, v);
    }
    if (e->CallBooleanMethod(paramType, isPrimitive) != JNI_TRUE) {
        // A reference parameter takes the number's own box, or a Long where only that fits.
        const bool onlyLong = v.kind() == JavaValue::Kind::Int &&
                              e->CallBooleanMethod(paramType, isAssignableFrom, integerClass) != JNI_TRUE;
        // For 5, a Long parameter gets a Long, since an Integer could not be passed there; an
        // Object parameter gets an Integer from box.
        return onlyLong ? e->CallStaticObjectMethod(longClass, longValueOf, static_cast<jlong>(v.asInt()))
                        : box(e, v);
    }
    // Reflection widens an unboxed argument (int to long or double) but never narrows it (double to
    // float), so a number goes in boxed as the primitive the parameter names.
    const std::string name = classNameOf(e, paramType);
    const double number = v.kind() == JavaValue::Kind::Int ? static_cast<double>(v.asInt()) : v.asDouble();
    if (name == "int") {
        // The cast loses nothing, as fits lets only whole numbers within int range reach an int
        // parameter.
        return e->CallStaticObjectMethod(integerClass, integerValueOf, static_cast<jint>(v.asInt()));
    }
    if (name == "long") {
        return e->CallStaticObjectMethod(longClass, longValueOf, static_cast<jlong>(v.asInt()));
    }
    if (name == "float") {
        // May round: 16777217 arrives as 16777216, the nearest float.
        return e->CallStaticObjectMethod(floatClass, floatValueOf, static_cast<jfloat>(number));
    }
    // Only double is left here, because fits admits numbers to no other primitive.
    return e->CallStaticObjectMethod(doubleClass, doubleValueOf, static_cast<jdouble>(number));
}

bool JniAndroidBridge::Impl::exact(JNIEnv* e, jclass paramType, const JavaValue& arg) {
    switch (arg.kind()) {
    case JavaValue::Kind::String:
        return e->IsSameObject(paramType, stringClass) == JNI_TRUE;
    case JavaValue::Kind::Ref: {
        // The object is not null here, since match calls exact only after allFit, and fits refuses
        // a reference without an object. A parameter of a base class fits but does not count as
        // exact.
        jclass own = e->GetObjectClass(object(arg.asRef()));
        const bool same = e->IsSameObject(paramType, own) == JNI_TRUE;
        e->DeleteLocalRef(own);
        return same;
    }
    case JavaValue::Kind::Int:
    case JavaValue::Kind::Double:
    case JavaValue::Kind::Bool: {
        if (e->CallBooleanMethod(paramType, isPrimitive) != JNI_TRUE) {
            return false;
        }
        const std::string name = classNameOf(e, paramType);
        // int and long count alike for a whole number, so between those overloads the first one
        // found wins. A float parameter does not count for a Double, which favours a double
        // overload.
        return arg.kind() == JavaValue::Kind::Int    ? name == "int" || name == "long"
               : arg.kind() == JavaValue::Kind::Bool ? name == "boolean"
                                                     : name == "double";
    }
    case JavaValue::Kind::Null:
    case JavaValue::Kind::Runnable:
        // These count wherever they fit, so they favour no overload, yet the total can still reach
        // the argument count that ends the search early.
        return true;
    }
    return false;
}

// For a text and the number 5, (String, float) fits and scores 1: the text is exact, the number is
// not. (String, String) does not fit and gives -1.
int JniAndroidBridge::Impl::match(JNIEnv* e, jobjectArray params, const JavaArgs& args) {
    if (!allFit(e, params, args)) {
        return -1;
    }
    int exactCount = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        auto p = static_cast<jclass>(e->GetObjectArrayElement(params, static_cast<jsize>(i)));
        exactCount += exact(e, p, args[i]) ? 1 : 0;
        e->DeleteLocalRef(p);
    }
    return exactCount;
}

// Builds the Object[] that Method.invoke and Constructor.newInstance expect. The parameter list
// must have passed match for these arguments, because its length and types are not checked again.
// A null argument leaves a null element.
jobjectArray JniAndroidBridge::Impl::boxAll(JNIEnv* e, jobjectArray params, const JavaArgs& args) {
    jclass objectClass = e->FindClass("java/lang/Object");
    jobjectArray out = e->NewObjectArray(static_cast<jsize>(args.size()), objectClass, nullptr);
    for (size_t i = 0; i < args.size(); ++i) {
        auto type = static_cast<jclass>(e->GetObjectArrayElement(params, static_cast<jsize>(i)));
        jobject boxed = boxFor(e, type, args[i]);
        e->SetObjectArrayElement(out, static_cast<jsize>(i), boxed);
        if (args[i].kind() != JavaValue::Kind::Ref && boxed) {
            e->DeleteLocalRef(boxed); // the array holds it now; a Ref's object is a global reference
        }
        e->DeleteLocalRef(type);
    }
    return out;
}

} // namespace eng
