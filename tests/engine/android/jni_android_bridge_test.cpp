// The JNI back end of the Android bridge, run in a desktop Java VM: the game's runnable class and
// desktop stand-ins of the Android classes it calls (tests/engine/android/java) take the place of
// Android's, and the two SDL functions the back end needs are defined here over that VM.
#include "engine/core/log.h"
#include "engine/platform/android/jni_android_bridge.h"

#include <atomic>
#include <gtest/gtest.h>
#include <jni.h>
#include <string>
#include <thread>
#include <vector>

// The declaration lets startVm take this function's address for RegisterNatives, whose "(J)V"
// stands for this parameter list: one long in, nothing returned.
extern "C" JNIEXPORT void JNICALL Java_org_citybus_bridge_NativeRunnable_nativeRun(JNIEnv*, jclass, jlong);

namespace {

using namespace eng;

// A Java VM cannot be made twice in one process: the first test that needs it makes it, and it
// lasts until the process ends. It holds nothing of the tests between them (each test makes its own
// bridge and activity).
JavaVM* g_vm = nullptr;
// A global reference, because a local one is valid just on the thread that made it, while
// SDL_AndroidGetActivity may be called from any thread. SetUp fills it and TearDown deletes it, so
// it is null between tests.
jobject g_activity = nullptr;

// A JNIEnv belongs to one thread, so it is looked up at each call and must not be kept for use on
// another thread. A thread the VM does not know yet is attached first and is not detached here.
// Needs g_vm to be set.
JNIEnv* attachedEnv() {
    JNIEnv* e = nullptr;
    if (g_vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_8) == JNI_EDETACHED) {
        g_vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
    }
    return e;
}

// Later calls return at once because g_vm is set. The first call creates the VM on the calling
// thread, which thereby becomes attached to it, and then binds nativeRun so that Java's runnable
// can call back into the C++ side.
bool startVm() {
    if (g_vm) {
        return true;
    }
    // The VM option below points into this string, so it has to stay alive and unchanged until
    // JNI_CreateJavaVM has returned.
    std::string classPath = std::string("-Djava.class.path=") + BUSGAME_ANDROID_TEST_CLASSES;
    // -Xrs makes the VM use fewer operating system signals, which leaves more of them to the test
    // process itself.
    JavaVMOption options[] = {{classPath.data(), nullptr}, {const_cast<char*>("-Xrs"), nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    JNIEnv* e = nullptr;
    if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&e), &args) != JNI_OK) {
        // Put back to null so that the two SDL functions answer null instead of using a VM that
        // did not start, and so that the next test tries again.
        g_vm = nullptr;
        return false;
    }
    // On Android the native method is found in the game's loaded library; here it is registered.
    jclass runnable = e->FindClass("org/citybus/bridge/NativeRunnable");
    JNINativeMethod run{const_cast<char*>("nativeRun"), const_cast<char*>("(J)V"),
                        reinterpret_cast<void*>(&Java_org_citybus_bridge_NativeRunnable_nativeRun)};
    return runnable && e->RegisterNatives(runnable, &run, 1) == JNI_OK;
}

} // namespace

// Null before the VM exists; after that the calling thread gets its own environment, attached on
// demand.
extern "C" void* SDL_AndroidGetJNIEnv(void) {
    return g_vm ? attachedEnv() : nullptr;
}

// Every call makes a new local reference, so the caller can delete what it gets while g_activity
// goes on holding the object for the fixture.
extern "C" void* SDL_AndroidGetActivity(void) {
    return g_vm && g_activity ? attachedEnv()->NewLocalRef(g_activity) : nullptr;
}

namespace {

// Gives each test a new activity and bridge and collects the lines logged meanwhile. The VM and
// the static fields of its Java classes outlive a test, so SetUp empties the recording lists;
// otherwise one test would count the calls of another.
class JniBridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startVm()) << "no Java VM";
        JNIEnv* e = attachedEnv();
        jclass activityClass = e->FindClass("org/libsdl/app/SDLActivity");
        ASSERT_NE(activityClass, nullptr);
        jobject activity = e->NewObject(activityClass, e->GetMethodID(activityClass, "<init>", "()V"));
        g_activity = e->NewGlobalRef(activity);
        clearStatic("org/libsdl/app/SDLActivity", "started");
        clearStatic("com/zorvgames/immersive/ImmersiveModePlugin", "calls");
        // Added before the bridge is made, so that anything logged during its construction is
        // collected too.
        m_listener = Log::addListener([this](LogLevel, std::string_view t) { logs.emplace_back(t); });
        bridge = std::make_unique<JniAndroidBridge>();
    }
    // The bridge goes first, while the listener and the activity still exist. The listener
    // captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override {
        bridge.reset();
        Log::removeListener(m_listener);
        attachedEnv()->DeleteGlobalRef(g_activity);
        g_activity = nullptr;
    }
    // Uses plain JNI because SetUp calls it before there is a bridge. The field must be declared
    // as java.util.List itself, since JNI looks fields up by their exact type. The list object
    // stays and is emptied in place.
    static void clearStatic(const char* className, const char* field) {
        JNIEnv* e = attachedEnv();
        jclass c = e->FindClass(className);
        jobject list = e->GetStaticObjectField(c, e->GetStaticFieldID(c, field, "Ljava/util/List;"));
        e->CallVoidMethod(list, e->GetMethodID(e->GetObjectClass(list), "clear", "()V"));
    }
    // Matches any part of any line collected since SetUp, whatever its level, so a message can be
    // checked without its full wording.
    bool logged(const std::string& part) const {
        for (const auto& l : logs) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    /// The texts of a static list of strings of a class.
    std::vector<std::string> listOf(const std::string& className, const std::string& field) {
        // Reads through the bridge under test, so it can be used once SetUp has made the bridge,
        // and it depends on getStaticObject and call working.
        JavaClass c(*bridge, className);
        JavaObject list = c.getStaticObject(field);
        std::vector<std::string> out;
        const int64_t n = list.call("size").asInt();
        for (int64_t i = 0; i < n; ++i) {
            out.push_back(list.call("get", {static_cast<int>(i)}).asString());
        }
        return out;
    }

    QuietConsole quiet;
    std::unique_ptr<JniAndroidBridge> bridge;
    // Lines of all levels, in the order they were logged. Tests in which nothing should go wrong
    // end by checking that this is empty.
    std::vector<std::string> logs;

private:
    int m_listener = 0;
};

TEST_F(JniBridge, TheShareCallsStartAChooserWithTheTextIntentAndTheirTextsWhole) {
    // Beyond the basic plane (a bus), accents and a dash: JNI's own string form differs from UTF-8 there.
    const std::string subject = "City Bus \xF0\x9F\x9A\x8C Fahrer \xE2\x80\x94 \xC3\xBC";
    const std::string body = "https://play.google.com/store/apps/details?id=com.zorvgames.citybus.driving";
    // The handles made in the first round go out of scope before the second, which therefore has
    // to find the classes and build the intent anew.
    for (int share = 0; share < 2; ++share) {
        JavaClass intentClass(*bridge, android::kIntentClass);
        JavaObject intent = JavaObject::create(*bridge, android::kIntentClass);
        ASSERT_TRUE(intent);
        intent.call("setAction", {intentClass.getStatic("ACTION_SEND")});
        intent.call("setType", {"text/plain"});
        intent.call("putExtra", {intentClass.getStatic("EXTRA_SUBJECT"), subject});
        intent.call("putExtra", {intentClass.getStatic("EXTRA_TEXT"), body});
        JavaClass player(*bridge, android::kPlayerClass);
        JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
        ASSERT_TRUE(activity) << "the player class's currentActivity is SDL's activity";
        JavaObject chooser = intentClass.callStaticObject("createChooser", {intent.ref(), "Share Via"});
        ASSERT_TRUE(chooser);
        activity.call("startActivity", {chooser.ref()});
    }

    JavaClass player(*bridge, android::kPlayerClass);
    JavaObject started = player.getStaticObject("started");
    ASSERT_EQ(started.call("size").asInt(), 2) << "two shares, two choosers";
    // Index 1 is the second share, the one made after the first round's handles were gone.
    JavaObject chooser = started.callObject("get", {1});
    EXPECT_EQ(chooser.call("getAction").asString(), android::kActionChooser);
    EXPECT_EQ(chooser.call("getExtra", {android::kExtraTitle}).asString(), "Share Via");
    JavaObject send = chooser.callObject("getIntentExtra", {android::kExtraIntent});
    EXPECT_EQ(send.call("getAction").asString(), android::kActionSend);
    EXPECT_EQ(send.call("getType").asString(), "text/plain");
    // Compared byte for byte. The bus takes the four bytes F0 9F 9A 8C in UTF-8, but JNI's
    // modified form writes it as two surrogates of three bytes each, so mixing the two forms up
    // would show here.
    EXPECT_EQ(send.call("getExtra", {android::kExtraSubject}).asString(), subject);
    EXPECT_EQ(send.call("getExtra", {android::kExtraText}).asString(), body);
    EXPECT_EQ(send.call("extraCount").asInt(), 2);
    // The streamed part of a gtest check is evaluated just when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

TEST_F(JniBridge, ValuesOfEveryKindGoInAndComeBack) {
    JavaClass probe(*bridge, "org.citybus.probe.Probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe.getStatic("ANSWER").asInt(), 42);
    EXPECT_TRUE(probe.getStatic("YES").asBool());
    EXPECT_DOUBLE_EQ(probe.getStatic("HALF").asDouble(), 0.5);
    // 5,000,000,000 is beyond 32 bits, whose unsigned limit is 4,294,967,295, so the sum comes out
    // right only if the value stays 64 bits wide both going in and coming back.
    EXPECT_EQ(probe.callStatic("add", {int64_t{5'000'000'000}, 7}).asInt(), 5'000'000'007)
        << "a whole number fits long and int parameters";
    EXPECT_DOUBLE_EQ(probe.callStatic("scale", {3, 0.5}).asDouble(), 1.5) << "and double and float ones";
    EXPECT_DOUBLE_EQ(probe.callStatic("quarter").asDouble(), 0.25) << "a float comes back as a number";
    EXPECT_FALSE(probe.callStatic("not", {true}).asBool());
    EXPECT_EQ(probe.callStatic("length", {"abc"}).asInt(), 3) << "a text fits a CharSequence";
    // A default JavaValue goes in as Java's null. The check after it passes the class handle's own
    // reference, which Java sees as an object of type java.lang.Class.
    EXPECT_EQ(probe.callStatic("describe", {JavaValue()}).asString(), "null");
    EXPECT_EQ(probe.callStatic("describe", {probe.ref()}).asString(), "java.lang.Class");
    JavaObject built = JavaObject::create(*bridge, "org.citybus.probe.Probe", {"a"});
    ASSERT_TRUE(built) << "the constructor that takes a text";
    // The object starts as "a"; "b" is added through built and "c" through same. Reading "abc"
    // back through built shows that both handles reach one object, not a copy.
    JavaObject same = built.callObject("append", {"b"});
    same.call("append", {"c"});
    EXPECT_EQ(built.call("seen").asString(), "abc") << "an object result is the same Java object";
    EXPECT_TRUE(logs.empty()) << logs.front();
}

// Each failing call has to come back as null or false, and Java's pending exception has to be
// cleared, because most JNI functions may not be called while one is pending. The last call checks
// that by still succeeding.
TEST_F(JniBridge, FailuresAreLoggedAndGiveNull) {
    EXPECT_FALSE(bridge->findClass("org.citybus.probe.Missing"));
    EXPECT_TRUE(logged("finding class org.citybus.probe.Missing failed: java.lang.ClassNotFoundException"));
    JavaClass probe(*bridge, "org.citybus.probe.Probe");
    EXPECT_TRUE(probe.callStatic("nothing").isNull());
    EXPECT_TRUE(logged("org.citybus.probe.Probe has no static method nothing taking these 0 argument(s)"));
    EXPECT_TRUE(probe.callStatic("add", {"one", "two"}).isNull()) << "no method takes these kinds";
    EXPECT_TRUE(probe.callStatic("fail", {"the plug-in is broken"}).isNull());
    EXPECT_TRUE(
        logged("org.citybus.probe.Probe.fail failed: java.lang.IllegalStateException: the plug-in is broken"))
        << "the exception the method threw, not the reflection wrapper";
    EXPECT_TRUE(probe.getStatic("NOPE").isNull());
    EXPECT_FALSE(JavaObject::create(*bridge, "org.citybus.probe.Probe", {1, 2}));
    EXPECT_TRUE(logged("has no constructor taking these 2 argument(s)"));
    // The number was not handed out by the bridge in this test, so the call has to give null
    // instead of passing a made-up handle to the VM.
    EXPECT_TRUE(bridge->call(JavaRef{999999}, "seen", {}).isNull()) << "an unknown reference";
    // The bridge goes on working after every failure.
    EXPECT_EQ(probe.callStatic("echo", {"still here"}).asString(), "still here");
}

TEST_F(JniBridge, RunnablesRunOnceOnTheThreadThatRunsThem) {
    JavaClass player(*bridge, android::kPlayerClass);
    JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
    // Atomic because Java's thread writes it and the test thread reads it. The lambda captures
    // these locals by reference, so it must have run before the test returns.
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    const std::thread::id main = std::this_thread::get_id();
    activity.call("runOnUiThread", {JavaRunnable([&] {
                      ranOn = std::this_thread::get_id();
                      runs += 1;
                  })});
    EXPECT_EQ(runs, 0) << "posted, not run";
    EXPECT_EQ(activity.call("pendingUiRunnables").asInt(), 1);
    // The checks that follow need this call to return after the queued runnables are done; ranOn
    // is a plain variable and is read right away.
    activity.call("runUiThread");
    EXPECT_EQ(runs, 1);
    EXPECT_NE(ranOn, main) << "Java's own thread ran it, attached to the VM as it came";
    EXPECT_EQ(player.getStatic("uiThreadName").asString(), "ui-thread");
    activity.call("runUiThread");
    EXPECT_EQ(runs, 1) << "run once";
}

TEST_F(JniBridge, TheImmersivePluginIsReachedThroughItsInstanceAndItsClass) {
    JavaClass player(*bridge, android::kPlayerClass);
    JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
    JavaClass pluginClass(*bridge, android::kImmersivePluginClass);
    JavaObject plugin = pluginClass.callStaticObject("instance");
    ASSERT_TRUE(plugin);
    AndroidBridge& b = *bridge;
    // The lambdas copy the bare references, which do not keep anything alive. plugin and activity
    // therefore have to stay in scope until runUiThread has finished.
    const JavaRef pluginRef = plugin.ref(), activityRef = activity.ref();
    activity.call("runOnUiThread", {JavaRunnable([&b, pluginRef, activityRef] {
                      b.call(pluginRef, "EnableImmersiveMode", {activityRef});
                  })});
    activity.call("runOnUiThread", {JavaRunnable([&b, pluginRef, activityRef] {
                      JavaClass viaInstance(b, b.classOf(pluginRef));
                      viaInstance.callStatic("ImmersiveModeFromCache", {activityRef});
                  })});
    activity.call("runUiThread");
    // Static methods called through the instance, straight from the test's thread, so the plug-in
    // records them under "main" and after the two calls that went through the UI thread.
    plugin.callStatic("EnableAppPin", {activity.ref()});
    plugin.callStatic("DisableAppPin", {activity.ref()});
    EXPECT_EQ(
        listOf(android::kImmersivePluginClass, "calls"),
        (std::vector<std::string>{"EnableImmersiveMode on ui-thread", "ImmersiveModeFromCache on ui-thread",
                                  "EnableAppPin on main", "DisableAppPin on main"}));
}

TEST_F(JniBridge, AReleasedReferenceReadsAsNoneAndARetainedOneOutlivesIt) {
    JavaObject probe = JavaObject::create(*bridge, "org.citybus.probe.Probe", {"kept"});
    const JavaRef original = probe.ref();
    // retain gives a second reference to the same Java object with a lifetime of its own:
    // resetting probe ends the first one and leaves this one usable until it is released.
    const JavaRef second = bridge->retain(original);
    ASSERT_TRUE(second);
    EXPECT_NE(second, original);
    probe.reset();
    EXPECT_TRUE(bridge->call(original, "seen", {}).isNull());
    EXPECT_EQ(bridge->call(second, "seen", {}).asString(), "kept");
    bridge->release(second);
    EXPECT_TRUE(bridge->call(second, "seen", {}).isNull());
    bridge->release(second); // twice: nothing happens
}

} // namespace
