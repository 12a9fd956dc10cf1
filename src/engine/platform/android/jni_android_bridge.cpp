#include "engine/platform/android/jni_android_bridge.h"

#include "engine/core/log.h"

#include <SDL_system.h>
#include <jni.h>
#include <vector>

namespace eng {

namespace {

constexpr const char* kNativeRunnableClass = "org.citybus.bridge.NativeRunnable";

/// Whether a whole number fits Java's int.
bool v32(const JavaValue& v) {
    return v.asInt() >= INT32_MIN && v.asInt() <= INT32_MAX;
}

std::mutex g_runnableMutex;
std::map<int64_t, JavaRunnable> g_runnables;
int64_t g_nextRunnable = 1;

JNIEnv* env() {
    return static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
}

/// Pushes a frame of local references for one operation and pops it at the end.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* e) : m_env(e) { m_env->PushLocalFrame(64); }
    ~LocalFrame() { m_env->PopLocalFrame(nullptr); }

private:
    JNIEnv* m_env;
};

} // namespace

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

bool JniAndroidBridge::Impl::init(JNIEnv* e) {
    classClass = globalClass(e, "java/lang/Class");
    stringClass = globalClass(e, "java/lang/String");
    booleanClass = globalClass(e, "java/lang/Boolean");
    integerClass = globalClass(e, "java/lang/Integer");
    longClass = globalClass(e, "java/lang/Long");
    floatClass = globalClass(e, "java/lang/Float");
    doubleClass = globalClass(e, "java/lang/Double");
    numberClass = globalClass(e, "java/lang/Number");
    runnableClass = globalClass(e, "java/lang/Runnable");
    modifierClass = globalClass(e, "java/lang/reflect/Modifier");
    throwableClass = globalClass(e, "java/lang/Throwable");
    jclass methodClass = e->FindClass("java/lang/reflect/Method");
    jclass ctorClass = e->FindClass("java/lang/reflect/Constructor");
    jclass fieldClass = e->FindClass("java/lang/reflect/Field");
    jclass loaderClass = e->FindClass("java/lang/ClassLoader");
    jclass objectClass = e->FindClass("java/lang/Object");
    getMethods = e->GetMethodID(classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
    getConstructors = e->GetMethodID(classClass, "getConstructors", "()[Ljava/lang/reflect/Constructor;");
    getField = e->GetMethodID(classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    isInstance = e->GetMethodID(classClass, "isInstance", "(Ljava/lang/Object;)Z");
    isAssignableFrom = e->GetMethodID(classClass, "isAssignableFrom", "(Ljava/lang/Class;)Z");
    isPrimitive = e->GetMethodID(classClass, "isPrimitive", "()Z");
    getName = e->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    methodName = e->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
    methodParams = e->GetMethodID(methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
    methodModifiers = e->GetMethodID(methodClass, "getModifiers", "()I");
    invoke =
        e->GetMethodID(methodClass, "invoke", "(Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;");
    ctorParams = e->GetMethodID(ctorClass, "getParameterTypes", "()[Ljava/lang/Class;");
    newInstance = e->GetMethodID(ctorClass, "newInstance", "([Ljava/lang/Object;)Ljava/lang/Object;");
    fieldGet = e->GetMethodID(fieldClass, "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    isStatic = e->GetStaticMethodID(modifierClass, "isStatic", "(I)Z");
    loadClass = e->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    getClassOfObject = e->GetMethodID(objectClass, "getClass", "()Ljava/lang/Class;");
    booleanValueOf = e->GetStaticMethodID(booleanClass, "valueOf", "(Z)Ljava/lang/Boolean;");
    integerValueOf = e->GetStaticMethodID(integerClass, "valueOf", "(I)Ljava/lang/Integer;");
    longValueOf = e->GetStaticMethodID(longClass, "valueOf", "(J)Ljava/lang/Long;");
    floatValueOf = e->GetStaticMethodID(floatClass, "valueOf", "(F)Ljava/lang/Float;");
    doubleValueOf = e->GetStaticMethodID(doubleClass, "valueOf", "(D)Ljava/lang/Double;");
    booleanValue = e->GetMethodID(booleanClass, "booleanValue", "()Z");
    longValue = e->GetMethodID(numberClass, "longValue", "()J");
    doubleValue = e->GetMethodID(numberClass, "doubleValue", "()D");
    stringFromBytes = e->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V");
    stringGetBytes = e->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B");
    throwableToString = e->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    throwableCause = e->GetMethodID(throwableClass, "getCause", "()Ljava/lang/Throwable;");
    if (failed(e, "looking up java.lang")) {
        return false;
    }
    // The activity's class loader finds the game's own classes from threads Java did not start.
    auto activity = static_cast<jobject>(SDL_AndroidGetActivity());
    if (!activity) {
        logError("Android bridge: SDL has no activity");
        return false;
    }
    jclass activityClass = e->GetObjectClass(activity);
    jmethodID getLoader = e->GetMethodID(activityClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    jobject loader = e->CallObjectMethod(activity, getLoader);
    if (failed(e, "getClassLoader")) {
        return false;
    }
    classLoader = e->NewGlobalRef(loader);
    jstring runnableName = javaString(e, kNativeRunnableClass);
    jobject runnable = e->CallObjectMethod(classLoader, loadClass, runnableName);
    if (failed(e, std::string("loading ") + kNativeRunnableClass)) {
        return false;
    }
    nativeRunnable = static_cast<jclass>(e->NewGlobalRef(runnable));
    nativeRunnableInit = e->GetMethodID(nativeRunnable, "<init>", "(J)V");
    return !failed(e, "NativeRunnable(long)");
}

bool JniAndroidBridge::Impl::failed(JNIEnv* e, const std::string& what) {
    const std::string problem = takeException(e);
    if (problem.empty()) {
        return false;
    }
    logError("Android bridge: {} failed: {}", what, problem);
    return true;
}

std::string JniAndroidBridge::Impl::takeException(JNIEnv* e) {
    if (!e->ExceptionCheck()) {
        return {};
    }
    jthrowable t = e->ExceptionOccurred();
    e->ExceptionClear();
    // Method.invoke wraps what the method threw; its cause says more.
    jobject cause = throwableCause ? e->CallObjectMethod(t, throwableCause) : nullptr;
    e->ExceptionClear();
    jobject shown = cause ? cause : t;
    auto message =
        throwableToString ? static_cast<jstring>(e->CallObjectMethod(shown, throwableToString)) : nullptr;
    e->ExceptionClear();
    const std::string shownText = message ? text(e, message) : std::string();
    return shownText.empty() ? std::string("(exception)") : shownText;
}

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
    if (e->IsInstanceOf(local, doubleClass) || e->IsInstanceOf(local, floatClass)) {
        return JavaValue(static_cast<double>(e->CallDoubleMethod(local, doubleValue)));
    }
    if (e->IsInstanceOf(local, numberClass)) {
        return JavaValue(static_cast<int64_t>(e->CallLongMethod(local, longValue)));
    }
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
        return object(v.asRef());
    case JavaValue::Kind::Runnable: {
        int64_t handle = 0;
        {
            std::lock_guard lock(g_runnableMutex);
            handle = g_nextRunnable++;
            g_runnables[handle] = v.asRunnable();
        }
        return e->NewObject(nativeRunnable, nativeRunnableInit, static_cast<jlong>(handle));
    }
    }
    return nullptr;
}

bool JniAndroidBridge::Impl::fits(JNIEnv* e, jobject paramType, const JavaValue& arg) {
    auto type = static_cast<jclass>(paramType);
    if (e->CallBooleanMethod(type, isPrimitive)) {
        const std::string name = classNameOf(e, type);
        switch (arg.kind()) {
        case JavaValue::Kind::Bool:
            return name == "boolean";
        case JavaValue::Kind::Int:
            return (name == "int" && v32(arg)) || name == "long" || name == "float" || name == "double";
        case JavaValue::Kind::Double:
            return name == "float" || name == "double";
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
        return onlyLong ? e->CallStaticObjectMethod(longClass, longValueOf, static_cast<jlong>(v.asInt()))
                        : box(e, v);
    }
    // Reflection widens an unboxed argument (int to long or double) but never narrows it (double to
    // float), so a number goes in boxed as the primitive the parameter names.
    const std::string name = classNameOf(e, paramType);
    const double number = v.kind() == JavaValue::Kind::Int ? static_cast<double>(v.asInt()) : v.asDouble();
    if (name == "int") {
        return e->CallStaticObjectMethod(integerClass, integerValueOf, static_cast<jint>(v.asInt()));
    }
    if (name == "long") {
        return e->CallStaticObjectMethod(longClass, longValueOf, static_cast<jlong>(v.asInt()));
    }
    if (name == "float") {
        return e->CallStaticObjectMethod(floatClass, floatValueOf, static_cast<jfloat>(number));
    }
    return e->CallStaticObjectMethod(doubleClass, doubleValueOf, static_cast<jdouble>(number));
}

bool JniAndroidBridge::Impl::exact(JNIEnv* e, jclass paramType, const JavaValue& arg) {
    switch (arg.kind()) {
    case JavaValue::Kind::String:
        return e->IsSameObject(paramType, stringClass) == JNI_TRUE;
    case JavaValue::Kind::Ref: {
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
        return arg.kind() == JavaValue::Kind::Int    ? name == "int" || name == "long"
               : arg.kind() == JavaValue::Kind::Bool ? name == "boolean"
                                                     : name == "double";
    }
    case JavaValue::Kind::Null:
    case JavaValue::Kind::Runnable:
        return true;
    }
    return false;
}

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

jobject JniAndroidBridge::Impl::findMethod(JNIEnv* e, jclass c, const std::string& name, const JavaArgs& args,
                                           bool wantStatic) {
    auto methods = static_cast<jobjectArray>(e->CallObjectMethod(c, getMethods));
    if (failed(e, "Class.getMethods") || !methods) {
        return nullptr;
    }
    const jsize n = e->GetArrayLength(methods);
    jobject best = nullptr;
    int bestMatch = -1;
    for (jsize i = 0; i < n && bestMatch < static_cast<int>(args.size()); ++i) {
        // One frame per candidate keeps the local references few, however many methods the class has.
        e->PushLocalFrame(32);
        jobject m = e->GetObjectArrayElement(methods, i);
        const bool nameMatches = text(e, static_cast<jstring>(e->CallObjectMethod(m, methodName))) == name;
        const bool staticMatches =
            e->CallStaticBooleanMethod(modifierClass, isStatic, e->CallIntMethod(m, methodModifiers)) ==
            (wantStatic ? JNI_TRUE : JNI_FALSE);
        const int fit = nameMatches && staticMatches
                            ? match(e, static_cast<jobjectArray>(e->CallObjectMethod(m, methodParams)), args)
                            : -1;
        if (fit > bestMatch) {
            if (best) {
                e->DeleteLocalRef(best);
            }
            best = e->PopLocalFrame(m);
            bestMatch = fit;
        } else {
            e->PopLocalFrame(nullptr);
        }
    }
    return best;
}

JavaValue JniAndroidBridge::Impl::invokeMethod(JNIEnv* e, jobject target, jclass c, const std::string& name,
                                               const JavaArgs& args, bool wantStatic) {
    jobject method = findMethod(e, c, name, args, wantStatic);
    if (!method) {
        logError("Android bridge: {} has no {} method {} taking these {} argument(s)", classNameOf(e, c),
                 wantStatic ? "static" : "instance", name, args.size());
        return {};
    }
    auto params = static_cast<jobjectArray>(e->CallObjectMethod(method, methodParams));
    jobject result =
        e->CallObjectMethod(method, invoke, wantStatic ? nullptr : target, boxAll(e, params, args));
    if (const std::string problem = takeException(e); !problem.empty()) {
        logError("Android bridge: {}.{} failed: {}", classNameOf(e, c), name, problem);
        return {};
    }
    return toValue(e, result);
}

// -------------------------------------------------------------------------------------------------

JniAndroidBridge::JniAndroidBridge() : m_impl(new Impl) {
    JNIEnv* e = env();
    if (!e || !m_impl->init(e)) {
        logError("Android bridge: JNI is unusable; every Java call will give null");
    }
}

JniAndroidBridge::~JniAndroidBridge() {
    if (JNIEnv* e = env()) {
        for (auto& [id, ref] : m_impl->refs) {
            e->DeleteGlobalRef(ref);
        }
    }
    delete m_impl;
}

JavaRef JniAndroidBridge::findClass(const std::string& className) {
    JNIEnv* e = env();
    if (!e || !m_impl->classLoader) {
        return {};
    }
    LocalFrame frame(e);
    jobject c = e->CallObjectMethod(m_impl->classLoader, m_impl->loadClass, m_impl->javaString(e, className));
    if (m_impl->failed(e, "finding class " + className)) {
        return {};
    }
    return m_impl->hand(e, c);
}

JavaRef JniAndroidBridge::newObject(const std::string& className, const JavaArgs& args) {
    JavaRef cls = findClass(className);
    JNIEnv* e = env();
    jobject c = m_impl->object(cls);
    if (!e || !c) {
        return {};
    }
    JavaRef out;
    {
        LocalFrame frame(e);
        auto ctors = static_cast<jobjectArray>(e->CallObjectMethod(c, m_impl->getConstructors));
        const jsize n = ctors && !m_impl->failed(e, "Class.getConstructors") ? e->GetArrayLength(ctors) : 0;
        jobject best = nullptr;
        jobjectArray bestParams = nullptr;
        int bestMatch = -1;
        for (jsize i = 0; i < n && bestMatch < static_cast<int>(args.size()); ++i) {
            jobject ctor = e->GetObjectArrayElement(ctors, i);
            auto params = static_cast<jobjectArray>(e->CallObjectMethod(ctor, m_impl->ctorParams));
            if (const int fit = m_impl->match(e, params, args); fit > bestMatch) {
                best = ctor;
                bestParams = params;
                bestMatch = fit;
            }
        }
        if (best) {
            jobject made =
                e->CallObjectMethod(best, m_impl->newInstance, m_impl->boxAll(e, bestParams, args));
            if (!m_impl->failed(e, "new " + className)) {
                out = m_impl->hand(e, made);
            }
        } else if (n > 0) {
            logError("Android bridge: {} has no constructor taking these {} argument(s)", className,
                     args.size());
        }
    }
    release(cls);
    return out;
}

JavaValue JniAndroidBridge::getStatic(JavaRef javaClass, const std::string& field) {
    JNIEnv* e = env();
    auto c = static_cast<jclass>(m_impl->object(javaClass));
    if (!e || !c) {
        return {};
    }
    LocalFrame frame(e);
    const std::string name = m_impl->classNameOf(e, c);
    if (name == android::kPlayerClass && field == android::kCurrentActivityField) {
        // SDL keeps its activity in a field of another name; it hands it out directly.
        return JavaValue(m_impl->hand(e, static_cast<jobject>(SDL_AndroidGetActivity())));
    }
    jobject f = e->CallObjectMethod(c, m_impl->getField, m_impl->javaString(e, field));
    if (m_impl->failed(e, name + "." + field)) {
        return {};
    }
    jobject value = e->CallObjectMethod(f, m_impl->fieldGet, nullptr);
    if (m_impl->failed(e, "reading " + name + "." + field)) {
        return {};
    }
    return m_impl->toValue(e, value);
}

JavaValue JniAndroidBridge::callStatic(JavaRef javaClass, const std::string& method, const JavaArgs& args) {
    JNIEnv* e = env();
    auto c = static_cast<jclass>(m_impl->object(javaClass));
    if (!e || !c) {
        return {};
    }
    LocalFrame frame(e);
    return m_impl->invokeMethod(e, nullptr, c, method, args, true);
}

JavaValue JniAndroidBridge::call(JavaRef object, const std::string& method, const JavaArgs& args) {
    JNIEnv* e = env();
    jobject o = m_impl->object(object);
    if (!e || !o) {
        return {};
    }
    LocalFrame frame(e);
    auto c = static_cast<jclass>(e->CallObjectMethod(o, m_impl->getClassOfObject));
    return m_impl->invokeMethod(e, o, c, method, args, false);
}

JavaRef JniAndroidBridge::classOf(JavaRef object) {
    JNIEnv* e = env();
    jobject o = m_impl->object(object);
    if (!e || !o) {
        return {};
    }
    LocalFrame frame(e);
    return m_impl->hand(e, e->CallObjectMethod(o, m_impl->getClassOfObject));
}

JavaRef JniAndroidBridge::retain(JavaRef ref) {
    JNIEnv* e = env();
    jobject o = m_impl->object(ref);
    return e && o ? m_impl->hand(e, o) : JavaRef{};
}

void JniAndroidBridge::release(JavaRef ref) {
    jobject global = nullptr;
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = m_impl->refs.find(ref.id);
        if (it == m_impl->refs.end()) {
            return;
        }
        global = it->second;
        m_impl->refs.erase(it);
    }
    if (JNIEnv* e = env()) {
        e->DeleteGlobalRef(global);
    }
}

void JniAndroidBridge::runNative(int64_t handle) {
    JavaRunnable run;
    {
        std::lock_guard lock(g_runnableMutex);
        auto it = g_runnables.find(handle);
        if (it == g_runnables.end()) {
            return;
        }
        run = std::move(it->second);
        g_runnables.erase(it);
    }
    if (run) {
        run();
    }
}

} // namespace eng

extern "C" JNIEXPORT void JNICALL Java_org_citybus_bridge_NativeRunnable_nativeRun(JNIEnv*, jclass,
                                                                                   jlong handle) {
    eng::JniAndroidBridge::runNative(static_cast<int64_t>(handle));
}
