/*
 * Carries class lookup, field reads, construction and method calls over to Java reflection. The
 * constructor runs Impl::init, which caches the classes and member ids that the later operations
 * use. An operation typically gets the JNIEnv, turns a JavaRef into its global reference, opens a
 * LocalFrame, calls Java, and passes whatever must outlive the frame through hand or toValue.
 * Constructors and methods are chosen by the score from match, and the arguments are then boxed
 * for the parameters of the winner. Runnables travel the other way: Java calls nativeRun with a
 * handle, and runNative takes the function out of a shared table and runs it.
 */
#include "engine/platform/android/jni_android_bridge.h"

#include "engine/core/log.h"
#include "engine/platform/android/jni_bridge_impl.h"

#include <SDL_system.h>
#include <vector>

namespace eng {

namespace {

// Written with dots because ClassLoader.loadClass takes that form; the FindClass names in init
// need slashes.
constexpr const char* kNativeRunnableClass = "org.citybus.bridge.NativeRunnable";

// A JNIEnv belongs to one thread, so each operation asks for it again instead of keeping a
// pointer. Callers check for null.
JNIEnv* env() {
    return static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
}

/// Pushes a frame of local references for one operation and pops it at the end.
class LocalFrame {
public:
    // Asks for room for 64 local references. A native thread that never returns to Java would
    // otherwise keep its local references until it detaches.
    explicit LocalFrame(JNIEnv* e) : m_env(e) { m_env->PushLocalFrame(64); }
    // Passing null lets no local reference survive the frame, so a result has to become a global
    // reference or a C++ value before the scope ends.
    ~LocalFrame() { m_env->PopLocalFrame(nullptr); }

private:
    JNIEnv* m_env;
};

} // namespace

// Caches classes and member ids, then the activity's class loader, then the NativeRunnable class.
// The order matters: javaString needs stringClass and stringFromBytes, and loading NativeRunnable
// needs both loadClass and classLoader. Returns false, with the reason logged, as soon as one
// stage fails.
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
    // These five serve only to look up member ids, so local references are enough. A method id
    // stays valid while its class is loaded, without a reference of its own.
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
    // Made global because later operations use it from other calls and threads, where this local
    // reference would not be valid. findClass tests it for null before any lookup.
    classLoader = e->NewGlobalRef(loader);
    jstring runnableName = javaString(e, kNativeRunnableClass);
    jobject runnable = e->CallObjectMethod(classLoader, loadClass, runnableName);
    if (failed(e, std::string("loading ") + kNativeRunnableClass)) {
        return false;
    }
    nativeRunnable = static_cast<jclass>(e->NewGlobalRef(runnable));
    // The constructor's single long is the handle from keepRunnable, which comes back through
    // nativeRun.
    nativeRunnableInit = e->GetMethodID(nativeRunnable, "<init>", "(J)V");
    return !failed(e, "NativeRunnable(long)");
}

// Scores each public method of the class, inherited ones included, and returns a local reference
// to the best one, or null when none fits. The result lives in the caller's frame, so callers open
// a LocalFrame first.
jobject JniAndroidBridge::Impl::findMethod(JNIEnv* e, jclass c, const std::string& name, const JavaArgs& args,
                                           bool wantStatic) {
    auto methods = static_cast<jobjectArray>(e->CallObjectMethod(c, getMethods));
    if (failed(e, "Class.getMethods") || !methods) {
        return nullptr;
    }
    const jsize n = e->GetArrayLength(methods);
    jobject best = nullptr;
    int bestMatch = -1;
    // A score equal to the argument count cannot be beaten, so the search ends there. With no
    // arguments, the first fitting method scores 0, which already equals the count.
    for (jsize i = 0; i < n && bestMatch < static_cast<int>(args.size()); ++i) {
        // One frame per candidate keeps the local references few, however many methods the class has.
        e->PushLocalFrame(32);
        jobject m = e->GetObjectArrayElement(methods, i);
        const bool nameMatches = text(e, static_cast<jstring>(e->CallObjectMethod(m, methodName))) == name;
        const bool staticMatches =
            e->CallStaticBooleanMethod(modifierClass, isStatic, e->CallIntMethod(m, methodModifiers)) ==
            (wantStatic ? JNI_TRUE : JNI_FALSE);
        // Parameter types are fetched and scored only when the name and the static flag agree;
        // other candidates get -1, which never exceeds bestMatch.
        const int fit = nameMatches && staticMatches
                            ? match(e, static_cast<jobjectArray>(e->CallObjectMethod(m, methodParams)), args)
                            : -1;
        // Strictly greater, so the first of equal candidates stays. For a text and the number 5,
        // (String, double) scores 1 and is replaced by (String, int) with 2, which also ends the
        // loop.
        if (fit > bestMatch) {
            if (best) {
                e->DeleteLocalRef(best);
            }
            // Popping with m gives a new reference to it in the outer frame; the other references
            // of this candidate are freed. The former best lived in that outer frame too, hence
            // its deletion just above.
            best = e->PopLocalFrame(m);
            bestMatch = fit;
        } else {
            e->PopLocalFrame(nullptr);
        }
    }
    return best;
}

// Finds the overload, boxes the arguments for its parameter types and calls it through
// Method.invoke. The caller must hold a LocalFrame, since the references made here are not deleted
// one by one. A missing method and a thrown exception are both logged and give an empty value.
JavaValue JniAndroidBridge::Impl::invokeMethod(JNIEnv* e, jobject target, jclass c, const std::string& name,
                                               const JavaArgs& args, bool wantStatic) {
    jobject method = findMethod(e, c, name, args, wantStatic);
    if (!method) {
        logError("Android bridge: {} has no {} method {} taking these {} argument(s)", classNameOf(e, c),
                 wantStatic ? "static" : "instance", name, args.size());
        return {};
    }
    // findMethod returns only the method, so its parameter types are read again; boxAll needs them
    // to choose the right box for each number.
    auto params = static_cast<jobjectArray>(e->CallObjectMethod(method, methodParams));
    jobject result =
        e->CallObjectMethod(method, invoke, wantStatic ? nullptr : target, boxAll(e, params, args));
    // The exception has to be taken before classNameOf, which calls into Java itself and may not
    // do so while one is pending.
    if (const std::string problem = takeException(e); !problem.empty()) {
        logError("Android bridge: {}.{} failed: {}", classNameOf(e, c), name, problem);
        return {};
    }
    // Method.invoke returns null for a void method, which toValue turns into an empty value, the
    // same as a Java null.
    return toValue(e, result);
}

// -------------------------------------------------------------------------------------------------

JniAndroidBridge::JniAndroidBridge() : m_impl(new Impl) {
    JNIEnv* e = env();
    if (!e || !m_impl->init(e)) {
        logError("Android bridge: JNI is unusable; every Java call will give null");
    }
}

// Frees the global references that callers have not released. Without a JNIEnv they cannot be
// deleted, and only the C++ state goes.
JniAndroidBridge::~JniAndroidBridge() {
    if (JNIEnv* e = env()) {
        for (auto& [id, ref] : m_impl->refs) {
            e->DeleteGlobalRef(ref);
        }
    }
    delete m_impl;
}

// Loads the class by its dotted name and returns a reference that stays in the table until
// release. A failed lookup is logged and gives an empty reference.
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
    // hand makes its global reference before the frame's destructor runs, so the class survives
    // the pop.
    return m_impl->hand(e, c);
}

// Finds the class, scores its public constructors as findMethod scores methods, and creates the
// object with the best one. The class reference is needed only during the call and is released at
// the end, whether or not an object was made.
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
                // Kept beside the constructor so that boxAll boxes for the same overload that was
                // scored.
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

// Reads a public static field by reflection. The reference must be one to a class, because the
// cast to jclass is not checked.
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
    // The null target is right for a static field. Field.get returns primitives boxed, and toValue
    // unboxes them: an int 7 arrives as an Integer and leaves as a whole number.
    jobject value = e->CallObjectMethod(f, m_impl->fieldGet, nullptr);
    if (m_impl->failed(e, "reading " + name + "." + field)) {
        return {};
    }
    return m_impl->toValue(e, value);
}

// The reference must name a class, as from findClass or classOf; the cast does not check it.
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
    // Uses the object's runtime class, so methods that a subclass adds are found even if the
    // object was obtained under a base type.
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

// Gives the same object a second, independent id. Releasing one leaves the other valid, so each
// needs its own release.
JavaRef JniAndroidBridge::retain(JavaRef ref) {
    JNIEnv* e = env();
    jobject o = m_impl->object(ref);
    return e && o ? m_impl->hand(e, o) : JavaRef{};
}

// Unknown or already released ids are ignored. Erasing under the lock means that of two threads
// releasing the same id only one finds the reference, so it is deleted once.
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

// takeRunnable removes the function before it runs, so a second call with the same handle does
// nothing. The table lock is free again by then, so the function may itself hand new runnables to
// Java.
void JniAndroidBridge::runNative(int64_t handle) {
    if (JavaRunnable run = takeRunnable(handle)) {
        run();
    }
}

} // namespace eng

// Java finds this function by its symbol, built from package, class and method name. Renaming any
// of these on one side breaks the link, and extern "C" keeps the name unmangled.
extern "C" JNIEXPORT void JNICALL Java_org_citybus_bridge_NativeRunnable_nativeRun(JNIEnv*, jclass,
                                                                                   jlong handle) {
    eng::JniAndroidBridge::runNative(static_cast<int64_t>(handle));
}
