/*
 * Loads the level selection scene directly and checks that it runs the same menu with a different
 * opening panel and a back key that leads to the main menu.
 */
#include "game/menus/menu_fixture.h"

using menus_test::MenuFixture;

namespace {

class LevelSelectionScene : public MenuFixture {
protected:
    // Progress is set before the load and marked as already read, so the menu keeps the 4 instead
    // of taking the stored value. Four unlocked levels make index 3 the newest.
    void open() {
        game::GameContants::UnlockedLevel = 4;
        game::GameContants::isPrefInitialized = true;
        ASSERT_TRUE(scenes->loadSceneNow("LevelSelection"));
        frames(1);
        menu = engine->findObjectOfType<game::MainMenus>();
        ASSERT_NE(menu, nullptr);
    }
};

TEST_F(LevelSelectionScene, OpensTheMenuOnItsLevelSelectionWithTheNewestLevelChosen) {
    open();
    EXPECT_TRUE(activeSelf("LevelSelectionPanel"));
    EXPECT_FALSE(activeSelf("MainMenuPanel"));
    EXPECT_EQ(game::GameContants::currentLevel, 3);
    EXPECT_TRUE(at("LevelSelectionPanel/Grid/Level5")->child(1)->activeSelf())
        << "a locked level keeps its lock";
    EXPECT_FALSE(at("LevelSelectionPanel/Grid/Level4")->child(1)->activeSelf());
    press("LevelSelectionPanel/NextButton");
    EXPECT_TRUE(activeSelf("VehicleSelectionPanel")) << "the rest of the menu works as in the main menu";
}

TEST_F(LevelSelectionScene, ItsBackKeyOpensTheMainMenuInsteadOfQuitting) {
    open();
    loaded.clear();
    backKey();
    frames(1);
    EXPECT_FALSE(engine->quitRequested());
    EXPECT_EQ(loaded, std::vector<std::string>{"MainMenu"});
}

} // namespace
