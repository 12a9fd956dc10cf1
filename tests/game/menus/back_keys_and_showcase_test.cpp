/*
 * Drives the back-key handlers, the delayed menu banner, the turntable, the orbit camera and the
 * sliding dialog, one engine frame at a time. The handlers sit on a bare object so that one
 * component acts alone, while the banner tests start the whole menu with sandbox ads. Outcomes are
 * read from the quit flag, the `loaded` list of scene names, stored counters, overlay boxes and
 * transforms. Handlers need a frame to start before a key press, and the timed checks count frames
 * of 1/60 s.
 */
#include "game/menus/back_key_handlers.h"
#include "game/menus/dialog_animation.h"
#include "game/menus/menu_fixture.h"
#include "game/menus/orbit_camera.h"
#include "game/menus/vehicles_rotate_controller.h"

#include "engine/ads/ad_overlay.h"
#include "engine/ads/ad_sandbox.h"
#include "engine/motion/tween.h"
#include "engine/platform/app_services.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_layout.h"

#include <glm/gtc/quaternion.hpp>

using menus_test::MenuFixture;

namespace {

/// Back-key components placed on a bare object of a running scene.
class BackKeyComponents : public MenuFixture {
protected:
    // Clearing `loaded` after the scene load leaves the list holding only what the placed handler
    // causes.
    template <typename T>
    T* place() {
        // A fatal ASSERT needs a function that returns void, so this helper can only use EXPECT
        // and goes on after a failed load.
        EXPECT_TRUE(scenes->loadSceneNow("StartUp"));
        loaded.clear();
        return engine->createObject("BackKey")->addComponent<T>();
    }
};

// The quit flag is read before the press too, which shows that starting the component does not
// quit by itself.
TEST_F(BackKeyComponents, EachOneActsOnTheBackKey) {
    place<game::MainMenuBackHandler>();
    frames(1);
    EXPECT_FALSE(engine->quitRequested());
    backKey();
    EXPECT_TRUE(engine->quitRequested());
}

// Only the first recorded load is compared, so a detour through a loading screen would fail while
// loads made later by the opened scene do not matter.
TEST_F(BackKeyComponents, SelectionScreenOpensItsSceneDirectly) {
    auto* handler = place<game::SelectionScreenBackHandler>();
    EXPECT_EQ(handler->BackSceneName, "MainMenu");
    handler->BackSceneName = "ZorvInGameLoading";
    frames(1);
    backKey();
    frames(1);
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.front(), "ZorvInGameLoading") << "loaded by name, not through the loading screen";
}

// Comparing the whole list proves a single load: the unknown name must not be recorded before the
// fallback.
TEST_F(BackKeyComponents, GameplayBackWithAnUnknownSceneOpensTheMainMenu) {
    auto* handler = place<game::GamePlaySceneBackHandler>();
    EXPECT_EQ(handler->BackSceneName, "LevelSelection");
    handler->BackSceneName = "NoSuchScene";
    frames(1);
    backKey();
    frames(1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"MainMenu"}));
}

TEST_F(BackKeyComponents, TheBackKeyInALevelLeavesForTheLevelSelection) {
    ASSERT_TRUE(scenes->loadSceneNow("Gameplay"));
    frames(2);
    // The gameplay scene's own load must not count as the handler's answer.
    loaded.clear();
    backKey();
    frames(1);
    EXPECT_EQ(loaded, (std::vector<std::string>{"LevelSelection"}))
        << "the gameplay scene carries its back-key component, with the default target";
}

// One frame plus four is 5/60 = 0.083 s, just under the tenth; three more make 8/60 = 0.133 s,
// just over it. The test reads a change of the counter rather than a banner on screen.
TEST_F(BackKeyComponents, BannerIsShownOnlyAfterATenthOfASecond) {
    engine->app().setPlatformFlags(true, false);
    auto* handler = place<game::SelectionScreenBackHandler>();
    handler->ShowBannerInThisScene = true;
    frames(1);
    const int before = prefs.getInt("SmartBannerView", 0);
    frames(4); // 5/60 s since the start
    EXPECT_EQ(prefs.getInt("SmartBannerView", 0), before);
    frames(3);
    EXPECT_NE(prefs.getInt("SmartBannerView", 0), before) << "one step of the banner cycle";
}

/// The main menu on Android with sandbox networks that answer on the next frames, after a scene
/// that left the AdMob banner on screen.
class MenuBanner : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // A failed ASSERT in the base only returns from the base function, so without this check
        // the rest would run on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        engine->app().setPlatformFlags(true, false);
        eng::AdSandboxSettings settings;
        // The networks answer on later frames instead of inside the call, which is why the
        // mediator needs frames below before a banner can be shown.
        settings.delivery = eng::AdDelivery::Frames;
        sandbox = &reinstallAds(settings);
        ASSERT_TRUE(scenes->loadSceneNow("StartUp"));
        ASSERT_NE(scenes->instantiate("ad_mediator"), nullptr);
        frames(4); // the mediator creates and loads its banner views
        // Setting the counter by hand makes the next call pick AdMob whatever was shown before.
        prefs.setInt("SmartBannerView", 1);
        game::AdInitializer::ShowBannerView();
        ASSERT_EQ(bannerBoxes(), 1u) << "the earlier scene's banner is up";
    }
    void TearDown() override {
        MenuFixture::TearDown();
        game::AdInitializer::resetProcessState(); // the banner views live for the process
    }
    // The state is kept in a named local because a range over an element of a temporary would read
    // a destroyed object. The const lookup does not create missing keys, so "boxes" must be
    // present.
    size_t bannerBoxes() const {
        size_t n = 0;
        const nlohmann::json state = sandbox->overlay()->State();
        for (const auto& box : state["boxes"]) {
            n += box["kind"] == "banner" ? 1 : 0;
        }
        return n;
    }
    eng::AdSandbox* sandbox = nullptr;
};

// The second pass covers a menu opened again in the same process, where the banner state left by
// the first start is still there.
TEST_F(MenuBanner, EveryMenuStartDecidesTheBannerATenthOfASecondLater) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("menu start " + std::to_string(start + 1));
        if (start > 0) {
            game::AdInitializer::ShowBannerView(); // the counter now points at AdMob again
            prefs.setInt("SmartBannerView", 1);
            game::AdInitializer::ShowBannerView();
            // The final count of zero means something only if a banner was up before the menu
            // started.
            ASSERT_EQ(bannerBoxes(), 1u);
        }
        startMenu();
        frames(4); // 5/60 s since the start
        EXPECT_EQ(bannerBoxes(), 1u) << "not before a tenth of a second";
        frames(3);
        EXPECT_EQ(bannerBoxes(), 0u) << "the menu shows no banner";
        EXPECT_FALSE(activeSelf("LoadingScreen")) << "its back-key handler's panel stays hidden";
    }
}

// The menu and the loading overlay each have a back-key handler by now. If both acted on one
// press, the first press would step back and quit at once, so the quit flag is checked between the
// two presses.
TEST_F(MenuBanner, TheBackKeyStillStepsBackThroughThePanels) {
    startMenu();
    frames(7);
    press("MainMenuPanel/PlayButton");
    frames(static_cast<int>(game::MainMenus::kLoadingOverlaySeconds * 60) + 2);
    ASSERT_TRUE(activeSelf("LevelSelectionPanel"));
    frames(7); // the overlay's handler has started meanwhile
    backKey();
    EXPECT_TRUE(activeSelf("MainMenuPanel"));
    EXPECT_FALSE(engine->quitRequested());
    backKey();
    EXPECT_TRUE(engine->quitRequested());
}

class Showcase : public MenuFixture {};

TEST_F(Showcase, TurntableTurnsAtItsSpeedWhateverTheFrameRate) {
    for (double frame : {1.0 / 60.0, 1.0 / 25.0}) {
        auto* table = engine->createObject("Table")->addComponent<game::VehiclesRotateController>();
        table->speed = 30;
        const int n = static_cast<int>(std::lround(1.0 / frame));
        for (int i = 0; i < n; ++i) {
            engine->runFrame(frame);
        }
        // The turned z axis is (sin a, 0, cos a) for a turn a about y, so atan2(x, z) gives the
        // angle back.
        const glm::vec3 forward = table->transform().rotation() * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::degrees(std::atan2(forward.x, forward.z)), 30.0, 0.6) << "frame " << frame;
        engine->destroyImmediate(&table->gameObject());
    }
}

TEST_F(Showcase, DragsTurnIntoOrbitAnglesAndOrbitClampsThePitch) {
    auto* orbit = engine->createObject("Orbit")->addComponent<game::orbitCamera>();
    frames(1);
    eng::PointerEvent right;
    right.delta = {100.0f, 0.0f};
    // Starts away from zero so that the reset by the drag can be seen.
    orbit->orbitResetTimer = 3.0f;
    orbit->onDrag(right);
    EXPECT_FLOAT_EQ(orbit->orbitX, 2.0f);
    EXPECT_FLOAT_EQ(orbit->orbitResetTimer, 0.0f);
    eng::PointerEvent up;
    up.delta = {0.0f, -100.0f}; // window y grows downwards
    orbit->onDrag(up);
    EXPECT_FLOAT_EQ(orbit->orbitY, -2.0f) << "dragging up lowers the pitch";
    // Set beyond the lower limit directly; `ORBIT` must bring it to -20 and build the rotation
    // from the clamped value.
    orbit->orbitY = -35.0f;
    orbit->ORBIT();
    EXPECT_FLOAT_EQ(orbit->orbitY, -20.0f);
    // Pitch applies first and yaw then turns about the upright axis; the other order would tilt
    // the horizon. For unit quaternions a dot product of 1 means the same rotation.
    const glm::quat expected = glm::angleAxis(glm::radians(2.0f), glm::vec3(0, 1, 0)) *
                               glm::angleAxis(glm::radians(-20.0f), glm::vec3(1, 0, 0));
    EXPECT_NEAR(glm::dot(orbit->orbitRotation, expected), 1.0f, 1e-5f);
}

/// A dialog on its own canvas, so its slides can be followed without the menu.
class DialogSlides : public MenuFixture {
protected:
    // The dialog is hidden before the component is added, so the first slide begins when a test
    // activates the dialog.
    void SetUp() override {
        MenuFixture::SetUp();
        eng::GameObject* canvas = engine->createObject("Canvas");
        canvas->addComponent<eng::Canvas>();
        dialog = engine->createObject("Dialog", canvas);
        dialog->addComponent<eng::RectLayout>();
        dialog->setActive(false);
        slide = dialog->addComponent<game::DialogAnimation>();
    }
    eng::GameObject* dialog = nullptr;
    game::DialogAnimation* slide = nullptr;
};

// The start is read straight after activation with no frame between, so the component must place
// the panel at once. Half of a 1280 by 720 screen gives the 640 and 360.
TEST_F(DialogSlides, EveryShowSlidesInFromAnEdgeAndEndsInPlace) {
    std::set<std::string> starts;
    for (int show = 0; show < 12; ++show) {
        dialog->setActive(true);
        const glm::vec3 start = dialog->transform().localPosition();
        starts.insert(std::to_string(int(start.x)) + "," + std::to_string(int(start.y)));
        // An exclusive or: it rejects a corner, where both are non-zero, and a panel already in
        // place, where both are zero.
        EXPECT_TRUE((start.x != 0) != (start.y != 0)) << "one coordinate only";
        EXPECT_TRUE(std::abs(start.x) == 640.0f || std::abs(start.y) == 360.0f)
            << start.x << ", " << start.y << ": the panel's centre starts on a screen edge";
        frames(int(2.0 * 60) + 2);
        EXPECT_NEAR(glm::length(dialog->transform().localPosition()), 0.0f, 1e-3f);
        dialog->setActive(false);
    }
    // If four edges were equally likely, twelve equal draws would come up about once in four
    // million runs.
    EXPECT_GT(starts.size(), 1u) << "the edge is drawn at random";
}

TEST_F(DialogSlides, ExitSlidesOutAndHidesThePanelOnce) {
    dialog->setActive(true);
    // The slide in takes up to 120 frames, so it has ended before the exit begins.
    frames(130);
    int hides = 0;
    slide->exitAnimation();
    // Index 70 is the 71st frame, 1.18 s, and 1.25 s is frame 75. The limit of 90 frames makes a
    // slide that never ends fail instead of hang.
    for (int i = 0; i < 90 && dialog->activeSelf(); ++i) {
        frames(1);
        hides += dialog->activeSelf() ? 0 : 1;
        if (i == 70) {
            EXPECT_TRUE(dialog->activeSelf()) << "still sliding before 1.25 s";
        }
    }
    EXPECT_FALSE(dialog->activeSelf());
    EXPECT_EQ(hides, 1);
    const glm::vec3 end = dialog->transform().localPosition();
    EXPECT_GE(std::max(std::abs(end.x), std::abs(end.y)), 2.0f * 360.0f) << "well off the screen";
    // A tween left on the object could still move the panel when it is shown again.
    EXPECT_EQ(eng::Tween::count(*dialog), 0u);
}

} // namespace
