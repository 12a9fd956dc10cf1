/*
 * Drives the real main menu with pointer taps at screen positions, so a button that is hidden,
 * misplaced or covered fails the test. Each tap takes the button's rectangle from the UI system,
 * checks what a hit test finds at its centre, then sends a press and release through the same
 * system. The tests chain such taps across panels and check the game's global choices after them,
 * so each step relies on the panel opened by the one before.
 */
#include "game/menus/menu_fixture.h"

#include "engine/ui/ui_system.h"

using menus_test::MenuFixture;

namespace {

/// Taps land on the buttons they are drawn as: nothing in the menu's layout covers them.
class MenuLayout : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        ui = std::make_unique<eng::UiSystem>(*engine);
        engine->addSystem(ui.get());
        ui->setScreenSize(1280, 720);
    }
    void TearDown() override {
        // The engine was handed a bare pointer, so the system is taken out while both still exist.
        engine->removeSystem(ui.get());
        MenuFixture::TearDown();
    }
    /// Taps the centre of a button's rectangle, as a player would.
    void tap(const std::string& pathBelowCanvas) {
        eng::GameObject* button = at(pathBelowCanvas);
        ASSERT_NE(button, nullptr);
        auto rect = ui->rectOf(*button);
        ASSERT_TRUE(rect.has_value()) << pathBelowCanvas;
        const float x = rect->x + rect->width * 0.5f, y = rect->y + rect->height * 0.5f;
        eng::GameObject* hit = ui->hitTest(x, y);
        ASSERT_NE(hit, nullptr) << pathBelowCanvas;
        bool onButton = false;
        // The hit may be a child drawn on the button, such as its label, so the button is looked
        // for among the hit object and its parents.
        for (eng::GameObject* o = hit; o; o = o->parent()) {
            onButton = onButton || o == button;
        }
        EXPECT_TRUE(onButton) << pathBelowCanvas << " is covered by " << hit->path();
        ui->pointerDown(x, y);
        ui->pointerUp(x, y);
        ui->processPointerEvents();
    }
    std::unique_ptr<eng::UiSystem> ui;
};

TEST_F(MenuLayout, APlayerCanTapHisWayFromPlayToTheLoadingScreen) {
    startMenu();
    tap("MainMenuPanel/PlayButton");
    EXPECT_TRUE(activeSelf("LoadingScreen"));
    // The loading overlay must be gone first, or it would take the next tap.
    frames(220);
    ASSERT_TRUE(activeSelf("LevelSelectionPanel"));
    tap("LevelSelectionPanel/Carousel/Next");
    EXPECT_EQ(game::GameContants::currentLevel, 1);
    tap("LevelSelectionPanel/Grid/Level1");
    // Tiles are named from 1 and levels count from 0, so Level1 selects level 0.
    EXPECT_EQ(game::GameContants::currentLevel, 0);
    tap("LevelSelectionPanel/NextButton");
    ASSERT_TRUE(activeSelf("VehicleSelectionPanel"));
    tap("VehicleSelectionPanel/NextVehicle");
    tap("VehicleSelectionPanel/PreviousVehicle");
    EXPECT_EQ(game::GameContants::currentVehicle, 0);
    tap("VehicleSelectionPanel/InfoCard/SelectButton");
    EXPECT_EQ(game::GameContants::currentScene, 1);
}

TEST_F(MenuLayout, SettingsAndBackButtonsCanBeTapped) {
    startMenu();
    tap("MainMenuPanel/RoundButtons/SettingsButton");
    ASSERT_TRUE(activeSelf("SettingsPanel"));
    frames(130); // the dialog has slid into place
    tap("SettingsPanel/Dialog/TiltButton");
    EXPECT_EQ(game::GameContants::vehicleControls, 1);
    tap("SettingsPanel/Dialog/MusicButton");
    EXPECT_EQ(sprite("SettingsPanel/Dialog/MusicButton"), "icon:music_off");
    tap("SettingsPanel/Dialog/CloseButton");
    EXPECT_FALSE(activeSelf("SettingsPanel"));
    // Brings up the level panel directly, without Play and its loading wait.
    menu->LateCalling();
    tap("LevelSelectionPanel/BackButton");
    EXPECT_TRUE(activeSelf("MainMenuPanel"));
}

} // namespace
