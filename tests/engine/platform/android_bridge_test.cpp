#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "engine/platform/desktop_android_bridge.h"
#include "engine/platform/recording_android_bridge.h"

#include <gtest/gtest.h>

namespace {

using namespace eng;

/// The share calls a game makes: a text/plain SEND intent in a chooser, started by the activity.
void shareThrough(AndroidBridge& bridge, const std::string& subject, const std::string& text) {
    // This lookup has to stay the first bridge call, because the recording test checks that the
    // record begins with it.
    JavaClass intentClass(bridge, android::kIntentClass);
    JavaObject intent = JavaObject::create(bridge, android::kIntentClass);
    intent.call("setAction", {intentClass.getStatic("ACTION_SEND")});
    intent.call("setType", {"text/plain"});
    intent.call("putExtra", {intentClass.getStatic("EXTRA_SUBJECT"), subject});
    intent.call("putExtra", {intentClass.getStatic("EXTRA_TEXT"), text});
    JavaClass player(bridge, android::kPlayerClass);
    JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
    // The chooser wraps the send intent, so what gets started is the chooser and the shared text
    // sits in its target.
    JavaObject chooser = intentClass.callStaticObject("createChooser", {intent.ref(), "Share Via"});
    // When the function returns, the wrappers go out of scope and release their references. The
    // recording test counts on none being left.
    activity.call("startActivity", {chooser.ref()});
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setConsoleEnabled(false);
        m_listener = Log::addListener([this](LogLevel, std::string_view t) { logs.emplace_back(t); });
    }
    void TearDown() override {
        Log::removeListener(m_listener);
        Log::setConsoleEnabled(true);
    }
    // Looks for the text anywhere in a line, so a prefix or suffix around it does not matter.
    bool logged(const std::string& part) const {
        for (const auto& l : logs) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> logs;

private:
    int m_listener = 0;
};

TEST_F(Bridge, RecordingTwinModelsTheShareIntentAndLetsGoOfEveryReference) {
    RecordingAndroidBridge bridge;
    shareThrough(bridge, "City Bus", "https://s.example/store/apps/details?id=a.b");
    auto started = bridge.startedActivities();
    // The checks below read started[0], so this one has to stop the test if it fails.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].action, android::kActionChooser);
    EXPECT_EQ(started[0].extra(android::kExtraTitle), "Share Via");
    ASSERT_TRUE(started[0].target);
    EXPECT_EQ(started[0].target->action, android::kActionSend);
    EXPECT_EQ(started[0].target->type, "text/plain");
    EXPECT_EQ(started[0].target->extra(android::kExtraSubject), "City Bus");
    EXPECT_EQ(started[0].target->extra(android::kExtraText), "https://s.example/store/apps/details?id=a.b");
    EXPECT_EQ(bridge.liveReferences(), 0u) << "the wrappers release what they hold";
    EXPECT_TRUE(bridge.unsupportedCalls().empty());
    auto calls = bridge.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().text(), "findClass android.content.Intent");
}

TEST_F(Bridge, RecordingTwinRunsUiRunnablesOnlyWhenAsked) {
    RecordingAndroidBridge bridge;
    JavaClass player(bridge, android::kPlayerClass);
    JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
    int ran = 0;
    activity.call("runOnUiThread", {JavaRunnable([&] { ++ran; })});
    // The amounts 1 and 10 tell the two runnables apart: 11 at the end means that each ran once.
    activity.call("runOnUiThread", {JavaRunnable([&] { ran += 10; })});
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(bridge.pendingUiRunnables(), 2u);
    // The return value is the number of runnables that ran.
    EXPECT_EQ(bridge.runUiThread(), 2);
    EXPECT_EQ(ran, 11);
}

TEST_F(Bridge, RecordingTwinCanLackTheActivityOrThePlugin) {
    RecordingAndroidBridge bridge;
    bridge.setActivityAvailable(false);
    bridge.setPluginAvailable(false);
    JavaClass player(bridge, android::kPlayerClass);
    // A missing activity gives a wrapper that tests false. It does not count as an unsupported
    // call, since the list below holds one entry, for the plug-in.
    EXPECT_FALSE(player.getStaticObject(android::kCurrentActivityField));
    JavaClass plugin(bridge, android::kImmersivePluginClass);
    EXPECT_FALSE(plugin);
    EXPECT_EQ(bridge.unsupportedCalls().size(), 1u) << "the missing plug-in class";
}

TEST_F(Bridge, DesktopShareCopiesTheTextAndOpensAnEncodedMailComposer) {
    AppServices app;
    DesktopAndroidBridge bridge(app);
    // The link contains characters with a meaning of their own in an address. Left unencoded, the
    // ? and = could be taken for parts of the mailto query, so they must arrive as %3F and %3D,
    // and spaces as %20.
    shareThrough(bridge, "City Bus Driver", "https://s.example/store/apps/details?id=a.b");
    shareThrough(bridge, "City Bus Driver", "second");
    // The clipboard keeps the latest text, while the opened addresses pile up.
    EXPECT_EQ(app.clipboardText(), "second");
    ASSERT_EQ(app.deliveredUrls().size(), 2u) << "each share opens its own composer";
    EXPECT_EQ(app.deliveredUrls()[0],
              "mailto:?subject=City%20Bus%20Driver&body=https%3A%2F%2Fs.example%2Fstore"
              "%2Fapps%2Fdetails%3Fid%3Da.b");
    EXPECT_TRUE(logged("Share Via"));
}

TEST_F(Bridge, DesktopImmersiveModeIsFullScreenOnlyWhenTheEditionAsks) {
    // The same calls run with both settings, so the full screen request has to follow the setting
    // and not the call alone.
    for (bool wanted : {false, true}) {
        AppServices app;
        DesktopAndroidBridge bridge(app, {wanted});
        JavaClass plugin(bridge, android::kImmersivePluginClass);
        JavaObject instance = plugin.callStaticObject("instance");
        JavaClass player(bridge, android::kPlayerClass);
        JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
        bool ranAtOnce = false;
        activity.call("runOnUiThread", {JavaRunnable([&] {
                          ranAtOnce = true;
                          instance.call("EnableImmersiveMode", {activity.ref()});
                      })});
        // Checked right after the call, with no queue to run, unlike the recording twin.
        EXPECT_TRUE(ranAtOnce);
        EXPECT_EQ(app.fullscreenRequested(), wanted);
        instance.callStatic("EnableAppPin", {activity.ref()});
        EXPECT_EQ(app.fullscreenRequested(), wanted) << "pinning changes nothing on a desktop";
    }
}

TEST_F(Bridge, DesktopLogsCallsItDoesNotKnowAndAnswersNull) {
    AppServices app;
    DesktopAndroidBridge bridge(app);
    JavaClass toast(bridge, "android.widget.Toast");
    // An unknown class gives a wrapper that tests false, and the calls after it go on as usual.
    EXPECT_FALSE(toast);
    JavaClass player(bridge, android::kPlayerClass);
    JavaObject activity = player.getStaticObject(android::kCurrentActivityField);
    // The activity itself is known but this method is not: the answer is null, and the log names
    // both the object and the method.
    EXPECT_TRUE(activity.call("finish").isNull());
    EXPECT_TRUE(logged("findClass android.widget.Toast is not supported on the desktop"));
    EXPECT_TRUE(logged("call activity.finish() is not supported on the desktop"));
    EXPECT_TRUE(app.deliveredUrls().empty());
}

} // namespace
