/*
 * Checks what the sharing, rating and full-screen helpers ask of Android, using a bridge that
 * records activities, plug-in calls and live references. Work meant for the UI thread stays queued
 * until a test calls runUiThread, and a share goes out only when a frame is run, so tests look
 * both before and after those points. The count of live references shows whether the helpers
 * released the Java objects they took.
 */
#include "engine/core/log.h"
#include "engine/platform/app_services.h"
#include "game/ads/zorv_settings.h"
#include "game/platform/immersive_mode_enabler.h"
#include "game/platform/share_and_rate.h"
#include "game/support/game_fixture.h"

namespace {

using eng::android::kActionChooser;
using eng::android::kActionSend;
using eng::android::kExtraSubject;
using eng::android::kExtraText;
using eng::android::kExtraTitle;
using game::ImmersiveModeEnabler;
using game::ShareAndRate;

class PlatformHelpers : public game_test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        eng::Log::setConsoleEnabled(false);
        // This instance is shared by the whole process, so it is dropped before and after each
        // test to keep settings from carrying over.
        game::ZorvSettings::DestroyInstance();
    }
    void TearDown() override {
        GameFixture::TearDown();
        game::ZorvSettings::DestroyInstance();
        // The console switch is global too; left off, it would silence the tests that follow.
        eng::Log::setConsoleEnabled(true);
    }
    ShareAndRate* shareAndRate() {
        auto* s = engine->createObject("Menu")->addComponent<ShareAndRate>();
        frames(1); // its start takes the texts
        return s;
    }
    ImmersiveModeEnabler* enabler(const std::string& name) {
        return engine->createObject(name)->addComponent<ImmersiveModeEnabler>();
    }
};

TEST_F(PlatformHelpers, ShareOpensAChooserTitledShareViaWithTheNameAndTheStorePage) {
    ShareAndRate* s = shareAndRate();
    EXPECT_EQ(s->subject, "City Bus Driver");
    EXPECT_EQ(s->body, "https://play.google.com/store/apps/details?id=com.zorvgames.citybus.driving");

    s->OnAndroidTextSharingClick();
    EXPECT_TRUE(bridge.startedActivities().empty()) << "the share waits for the end of the frame";
    frames(1);
    auto started = bridge.startedActivities();
    // One activity is started, the chooser; the send request with the subject and text travels
    // inside it as its target.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].action, kActionChooser);
    EXPECT_EQ(started[0].extra(kExtraTitle), "Share Via");
    ASSERT_TRUE(started[0].target);
    EXPECT_EQ(started[0].target->action, kActionSend);
    EXPECT_EQ(started[0].target->type, "text/plain");
    EXPECT_EQ(started[0].target->extra(kExtraSubject), s->subject);
    EXPECT_EQ(started[0].target->extra(kExtraText), s->body);
    // Every Java reference taken for the share has been let go by the end of the frame.
    EXPECT_EQ(bridge.liveReferences(), 0u);
}

TEST_F(PlatformHelpers, TwoSharePressesOpenTwoChoosers) {
    ShareAndRate* s = shareAndRate();
    s->OnAndroidTextSharingClick();
    s->OnAndroidTextSharingClick();
    frames(1);
    // Each press queues its own share; two in the same frame are not merged into one.
    auto started = bridge.startedActivities();
    ASSERT_EQ(started.size(), 2u);
    for (const auto& chooser : started) {
        EXPECT_EQ(chooser.extra(kExtraTitle), "Share Via");
    }
}

TEST_F(PlatformHelpers, TheShareTextFollowsTheEditionsStoreHost) {
    // Set before the component exists, because its start builds the address from this value.
    engine->setConfig({{"store", {{"host", "https://store.example"}}}});
    EXPECT_EQ(shareAndRate()->body,
              "https://store.example/store/apps/details?id=com.zorvgames.citybus.driving");
}

TEST_F(PlatformHelpers, RateOpensTheStoreAppOrElseTheStoresWebPage) {
    ShareAndRate* s = shareAndRate();
    s->RateUs();
    engine->app().setStoreAppAvailable(true);
    s->RateUs();
    const std::string market = "market://details?id=com.zorvgames.citybus.driving";
    // Both presses ask for the market address. Delivery differs: the first, with no store app,
    // ends at the web page, while the second reaches the app.
    EXPECT_EQ(engine->app().openedUrls(), (std::vector<std::string>{market, market}));
    EXPECT_EQ(engine->app().deliveredUrls(),
              (std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.zorvgames.citybus.driving", market}));
}

TEST_F(PlatformHelpers, EnablerAsksForImmersiveModeOnTheUiThreadAndIsKept) {
    ImmersiveModeEnabler* e = enabler("Immersive");
    EXPECT_TRUE(e->gameObject().isPersistent());
    EXPECT_TRUE(e->javaObj);
    EXPECT_TRUE(bridge.pluginCalls().empty()) << "the plug-in is called later, on the UI thread";
    EXPECT_EQ(bridge.runUiThread(), 1);
    EXPECT_EQ(bridge.pluginCalls(), std::vector<std::string>{"EnableImmersiveMode"});
}

// The duplicate has already queued its request when it destroys itself in the next frame, so the
// plug-in is called twice although one enabler remains.
TEST_F(PlatformHelpers, DuplicateEnablerAsksOnceMoreThenRemovesItself) {
    ImmersiveModeEnabler* first = enabler("First");
    // A Ref, since this object is about to be destroyed and must then read as empty.
    eng::Ref<ImmersiveModeEnabler> second = enabler("Second");
    frames(1);
    EXPECT_FALSE(second.get()) << "the duplicate destroyed its object";
    EXPECT_TRUE(first->gameObject().isPersistent());
    bridge.runUiThread();
    EXPECT_EQ(bridge.pluginCalls(), (std::vector<std::string>{"EnableImmersiveMode", "EnableImmersiveMode"}));
    EXPECT_TRUE(ImmersiveModeEnabler::created(*engine));
}

TEST_F(PlatformHelpers, FocusGainReappliesTheModeUnlessTheAppIsPaused) {
    enabler("Immersive");
    bridge.runUiThread();
    struct Step {
        const char* what;
        void (eng::Engine::*notify)(bool);
        bool value;
        // The total number of plug-in calls after the step, counting the one made at creation.
        size_t calls;
    };
    // The count goes from 1 to 2 on the first focus gain, stays at 2 through the pause, the gain
    // during it and the resume, and reaches 3 at the next gain. Resuming alone asks for nothing.
    const Step steps[] = {
        {"focus lost", &eng::Engine::notifyApplicationFocus, false, 1},
        {"focus gained", &eng::Engine::notifyApplicationFocus, true, 2},
        {"paused", &eng::Engine::notifyApplicationPause, true, 2},
        {"focus gained while paused", &eng::Engine::notifyApplicationFocus, true, 2},
        {"resumed", &eng::Engine::notifyApplicationPause, false, 2},
        {"focus gained again", &eng::Engine::notifyApplicationFocus, true, 3},
    };
    for (const Step& s : steps) {
        (engine.get()->*s.notify)(s.value);
        // Run after every step, so a request queued by the wrong step is counted there and not
        // later.
        bridge.runUiThread();
        EXPECT_EQ(bridge.pluginCalls().size(), s.calls) << s.what;
    }
    EXPECT_EQ(bridge.pluginCalls().back(), "ImmersiveModeFromCache");
}

TEST_F(PlatformHelpers, PinningGoesToThePluginsStaticMethods) {
    ImmersiveModeEnabler* e = enabler("Immersive");
    bridge.runUiThread();
    e->PinThisApp();
    e->UnPinThisApp();
    // No runUiThread is needed after the two pin calls: they reach the plug-in at once.
    EXPECT_EQ(bridge.pluginCalls(),
              (std::vector<std::string>{"EnableImmersiveMode", "EnableAppPin", "DisableAppPin"}));
}

TEST_F(PlatformHelpers, InTheEditorOrWithoutThePluginNothingIsAsked) {
    for (bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "editor" : "no plug-in");
        bridge.clearCalls();
        engine->app().setPlatformFlags(false, editor);
        // The first round has the plug-in but runs in the editor; the second is outside the editor
        // without it. Each condition is thus tested alone.
        bridge.setPluginAvailable(editor);
        ImmersiveModeEnabler* e = enabler(editor ? "InEditor" : "NoPlugin");
        EXPECT_FALSE(e->javaObj);
        e->PinThisApp();
        engine->notifyApplicationFocus(true);
        bridge.runUiThread();
        EXPECT_TRUE(bridge.pluginCalls().empty());
        // In the editor the bridge is not touched at all. Without the plug-in only the plug-in
        // calls are required to be empty.
        if (editor) {
            EXPECT_TRUE(bridge.calls().empty());
        }
        // The enabler survives scene changes, so it is destroyed here; otherwise the next round's
        // would be a duplicate.
        engine->destroyImmediate(&e->gameObject());
    }
}

TEST_F(PlatformHelpers, EnablersLetGoOfTheirReferences) {
    enabler("First");
    enabler("Second");
    frames(1);
    engine->notifyApplicationFocus(true);
    bridge.runUiThread();
    engine->unloadSceneObjects();
    // Walks a copy of the root list, because destroying a root changes the engine's own. The kept
    // enabler is not removed with the scene's objects, so it has to be destroyed this way before
    // references are counted.
    for (eng::GameObject* root : std::vector<eng::GameObject*>(engine->roots())) {
        engine->destroyImmediate(root);
    }
    EXPECT_EQ(bridge.liveReferences(), 0u);
}

TEST_F(PlatformHelpers, TheStartUpSceneKeepsTheEnablerAcrossSceneLoads) {
    ASSERT_TRUE(scenes->loadSceneNow(0));
    framesUntilScene("MainMenu");
    EXPECT_TRUE(ImmersiveModeEnabler::created(*engine));
    EXPECT_TRUE(engine->findObjectOfType<ImmersiveModeEnabler>());
}

} // namespace
