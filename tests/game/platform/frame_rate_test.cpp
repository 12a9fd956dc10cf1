/*
 * Checks two frame rate counters, one drawn through the GUI hook and one written into a label, and
 * the switch that shows or hides the rate. Frames are run with a chosen time step, so the measured
 * rates follow from the numbers in the test and not from the machine's speed. The switch is worked
 * by key, by saved preference and by the settings dialog, and the stored preference is compared
 * with what is shown.
 */
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/platform/app_services.h"
#include "engine/render/gui.h"
#include "engine/ui/label.h"
#include "game/platform/fps.h"
#include "game/platform/fps_display.h"
#include "game/platform/frame_rate_toggle.h"
#include "game/support/game_fixture.h"

#include <variant>

namespace {

using game::FpsDisplay;
using game::FrameRateToggle;

class FrameRate : public game_test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        engine->addSystem(&input);
    }
    void TearDown() override {
        engine->removeSystem(&input);
        GameFixture::TearDown();
    }
    void framesAt(double dt, int n) {
        for (int i = 0; i < n; ++i) {
            engine->runFrame(dt);
        }
    }
    /// What a GUI hook draws on a screen of this size.
    static std::vector<eng::UiText> drawn(eng::Component& c, glm::ivec2 screen) {
        // The component draws into this list only between beginFrame and endFrame. The texts are
        // copied out, as the list ends with the call.
        eng::DrawList list;
        eng::Gui::beginFrame(list, screen);
        c.onGui();
        eng::Gui::endFrame();
        std::vector<eng::UiText> texts;
        for (const auto& item : list.ui) {
            if (const auto* t = std::get_if<eng::UiText>(&item)) {
                texts.push_back(*t);
            }
        }
        return texts;
    }
    eng::InputSystem input;
};

TEST_F(FrameRate, DisplayMeasuresAboutSixtyAtSixtyFramesASecond) {
    auto* d = engine->createObject("Fps")->addComponent<FpsDisplay>();
    for (int period = 0; period < 5; ++period) {
        // Twelve frames at 1/60 s make 0.2 s, and the reading must be right after each such
        // stretch, not just at the end.
        framesAt(1.0 / 60.0, 12);
        EXPECT_NEAR(d->fps, 60, 1) << "period " << period;
    }
}

TEST_F(FrameRate, DisplayStandsStillWhileGameTimeIsStopped) {
    auto* d = engine->createObject("Fps")->addComponent<FpsDisplay>();
    framesAt(1.0 / 60.0, 30);
    const int before = d->fps;
    engine->time().setTimeScale(0);
    framesAt(1.0 / 60.0, 2);
    // Sampled once time has already stopped, so the 60 frames that follow must leave it exactly as
    // it is.
    const float dt = d->dt;
    framesAt(1.0 / 60.0, 60);
    EXPECT_EQ(d->fps, before);
    EXPECT_EQ(d->dt, dt) << "no game time passes, so the period never ends";
}

TEST_F(FrameRate, DisplayLabelFillsTheBottomTenthOfTheScreen) {
    auto* d = engine->createObject("Fps")->addComponent<FpsDisplay>();
    d->fps = 58;
    const auto texts = drawn(*d, {1920, 1080});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "FPS:58");
    // A tenth of 1080 is 108, so the rectangle starts at 1080 - 108 = 972; the text is as tall as
    // the rectangle.
    EXPECT_EQ(texts[0].rect, (eng::PixelRect{0, 972, 1920, 108}));
    EXPECT_EQ(texts[0].sizePx, 108.0f);
    EXPECT_EQ(texts[0].color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(texts[0].horizontal, eng::TextAlign::Start);
    EXPECT_EQ(texts[0].vertical, eng::TextAlign::Start);
    // 721 / 10 gives 72 in whole numbers, and 721 - 72 = 649 is the top edge.
    EXPECT_EQ(drawn(*d, {1281, 721})[0].rect, (eng::PixelRect{0, 649, 1281, 72})) << "h = 721 / 10, whole";
}

TEST_F(FrameRate, TextShowsQualityAndTheMeanRateWithTwoDecimals) {
    engine->app().setGraphicsQualityLevel(2);
    eng::GameObject* o = engine->createObject("Fps");
    auto* label = o->addComponent<eng::Label>();
    auto* f = o->addComponent<game::fps>();
    framesAt(1.0 / 30.0, 16); // 0.53 s: one period
    EXPECT_EQ(f->quality, 2);
    // The expected text uses the machine's own decimal sign, so the test passes under any locale;
    // the two lines below fix the sign themselves.
    EXPECT_EQ(label->getText(), game::fps::formatRate(2, 30.0f, game::fps::localeDecimalPoint()));
    EXPECT_EQ(game::fps::formatRate(2, 30.0f, '.'), "2:FPS = 30.00");
    // 59.996 rounds up at two decimals, and the carry gives 60,00.
    EXPECT_EQ(game::fps::formatRate(0, 59.996f, ','), "0:FPS = 60,00");
}

TEST_F(FrameRate, TextComponentMissingTurnsItselfOff) {
    game::fps* f = nullptr;
    {
        eng::QuietConsole quiet; // it logs why it turns itself off
        f = engine->createObject("Fps")->addComponent<game::fps>();
        // 40 frames are 1.33 s, well past one period, yet the counters checked below are still at
        // zero.
        framesAt(1.0 / 30.0, 40);
    }
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(f->frames, 0.0f);
    EXPECT_EQ(f->timeleft, 0.0f);
}

TEST_F(FrameRate, F3ShowsAndHidesTheLabelAndTheChoiceIsKept) {
    auto* toggle = scenes->instantiate("frame_rate")->getComponent<FrameRateToggle>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->shown()) << "off until asked";
    EXPECT_TRUE(toggle->gameObject().isPersistent());
    input.input().tapKey("f3");
    frames(1);
    EXPECT_TRUE(toggle->shown());
    // The fallback is 0, so reading 1 proves that the choice was stored.
    EXPECT_EQ(prefs.getInt(FrameRateToggle::kPrefKey, 0), 1);
    frames(2);
    EXPECT_TRUE(toggle->shown()) << "one press, one flip";

    // Held through a Ref because the copy destroys itself; the Ref then reads as empty, where a
    // plain pointer would dangle.
    eng::Ref<FrameRateToggle> copy = scenes->instantiate("frame_rate")->getComponent<FrameRateToggle>();
    frames(1);
    EXPECT_FALSE(copy.get()) << "a later copy removes itself";
    EXPECT_EQ(FrameRateToggle::instance(*engine), toggle);
}

TEST_F(FrameRate, ASavedChoiceShowsTheLabelFromTheStart) {
    // Saved before the start-up scene loads, since the toggle made there is expected to come up
    // already shown.
    prefs.setInt(FrameRateToggle::kPrefKey, 1);
    ASSERT_TRUE(scenes->loadSceneNow(0));
    framesUntilScene("MainMenu");
    FrameRateToggle* toggle = FrameRateToggle::instance(*engine);
    ASSERT_NE(toggle, nullptr) << "made by the start-up scene, kept in the menu";
    EXPECT_TRUE(toggle->shown());
    frames(1);
    auto* label = engine->findByPath("Menu/Canvas/SettingsPanel/Dialog/FrameRateSwitch/Label");
    ASSERT_NE(label, nullptr);
    auto* settingsSwitch = engine->findByPath("Menu/Canvas/SettingsPanel/Dialog/FrameRateSwitch")
                               ->getComponent<game::FrameRateSwitch>();
    settingsSwitch->Toggle();
    EXPECT_FALSE(toggle->shown());
    // Here the fallback is 1, so a 0 can only come from the store.
    EXPECT_EQ(prefs.getInt(FrameRateToggle::kPrefKey, 1), 0);
}

} // namespace
