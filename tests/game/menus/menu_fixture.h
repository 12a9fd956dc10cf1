#pragma once
#include "engine/input/input_system.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "game/ads/ad_initializer.h"
#include "game/menus/main_menus.h"
#include "game/support/game_fixture.h"

#include <string>

namespace menus_test {

/// The real main menu scene, started (one frame run), with an input system for the back key.
class MenuFixture : public game_test::GameFixture {
protected:
    static constexpr const char* kCanvas = "Menu/Canvas/";

    void SetUp() override {
        GameFixture::SetUp();
        game::AdInitializer::resetProcessState();
        eng::VehicleSettings::steerWithTilt = false;
        eng::VehicleSettings::steerWithWheel = true;
        engine->addSystem(&input);
    }
    void TearDown() override {
        engine->removeSystem(&input);
        GameFixture::TearDown();
    }
    /// Opens the main menu and runs its first frame (its start).
    void startMenu() {
        ASSERT_TRUE(scenes->loadSceneNow("MainMenu"));
        frames(1);
        menu = engine->findObjectOfType<game::MainMenus>();
        ASSERT_NE(menu, nullptr);
    }
    eng::GameObject* at(const std::string& pathBelowCanvas) const {
        eng::GameObject* o = engine->findByPath(std::string(kCanvas) + pathBelowCanvas);
        EXPECT_NE(o, nullptr) << pathBelowCanvas;
        return o;
    }
    bool activeSelf(const std::string& pathBelowCanvas) const {
        eng::GameObject* o = at(pathBelowCanvas);
        return o && o->activeSelf();
    }
    std::string labelText(const std::string& pathBelowCanvas) const {
        eng::GameObject* o = at(pathBelowCanvas);
        return o ? o->getComponent<eng::Label>()->getText() : std::string();
    }
    std::string sprite(const std::string& pathBelowCanvas) const {
        eng::GameObject* o = at(pathBelowCanvas);
        return o ? o->getComponent<eng::UiImage>()->sprite : std::string();
    }
    /// Clicks a scene button as a tap would (its onClick actions).
    void press(const std::string& pathBelowCanvas) {
        eng::GameObject* o = at(pathBelowCanvas);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getComponent<eng::Button>()->fire(), "") << pathBelowCanvas;
    }
    void backKey() {
        input.input().tapKey("escape");
        frames(1);
    }
    /// The showroom bus that is shown, or -1 when not exactly one is.
    int shownBus() const {
        int shown = -1;
        for (int i = 0; i < 4; ++i) {
            eng::GameObject* bus = engine->findByPath("Turntable/Bus" + std::to_string(i));
            if (bus && bus->activeSelf()) {
                if (shown >= 0) {
                    return -1;
                }
                shown = i;
            }
        }
        return shown;
    }

    eng::InputSystem input;
    game::MainMenus* menu = nullptr;
};

} // namespace menus_test
