// The bus panel reads clearly (what the select button does, whether a price can be paid) without
// changing what a press does, and the level tiles show their level's picture and best rating.
#include "game/menus/controls_page.h"
#include "game/menus/level_tiles.h"
#include "game/menus/purchase_button_label.h"
#include "menu_fixture.h"

#include <fstream>
#include <sstream>

using game::GameContants;
using menus_test::MenuFixture;

namespace {

class ShopAndTiles : public MenuFixture {
protected:
    /// Play, then the level panel once the loading overlay is gone.
    void toLevelPanel() {
        startMenu();
        press("MainMenuPanel/PlayButton");
        frames(4 * 60);
        ASSERT_TRUE(activeSelf("LevelSelectionPanel"));
    }
};

constexpr const char* kSelect = "VehicleSelectionPanel/InfoCard/SelectButton";
constexpr const char* kPrice = "VehicleSelectionPanel/InfoCard/PriceBadge/Price";

TEST_F(ShopAndTiles, TheSelectButtonSaysWhatItBuysAndARedPriceCannotBePaid) {
    toLevelPanel();
    press("LevelSelectionPanel/NextButton");
    auto* shop = engine->findObjectOfType<game::PurchaseButtonLabel>();
    ASSERT_TRUE(shop);
    struct Case {
        int bus;
        int coins;
        std::string button;
        bool redPrice;
    };
    const Case cases[] = {
        {0, 2500, "SELECT", false},  {1, 2500, "BUY 2000", false}, {2, 2500, "BUY 2500", false},
        {3, 2500, "BUY 3000", true}, {2, 2499, "BUY 2500", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button + " with " + std::to_string(c.coins));
        GameContants::coinsInHand = c.coins;
        GameContants::currentVehicle = c.bus;
        frames(1);
        EXPECT_EQ(labelText(std::string(kSelect) + "/Label"), c.button);
        if (c.bus != 0) {
            const eng::Color shown = at(kPrice)->getComponent<eng::Label>()->color;
            EXPECT_EQ(shown == shop->unaffordableColor, c.redPrice);
        }
    }

    // Pressing on an unaffordable bus still does nothing; an affordable one is bought, then selected.
    GameContants::coinsInHand = 2499;
    GameContants::currentVehicle = 2;
    press(kSelect);
    EXPECT_FALSE(GameContants::UnlockedVehiclesStatus[2]);
    EXPECT_EQ(GameContants::coinsInHand, 2499);
    GameContants::coinsInHand = 2500;
    press(kSelect);
    EXPECT_TRUE(GameContants::UnlockedVehiclesStatus[2]);
    frames(1);
    EXPECT_EQ(labelText(std::string(kSelect) + "/Label"), "SELECT");
}

TEST_F(ShopAndTiles, LevelTilesShowTheirPictureAndTheBestRating) {
    prefs.setInt("BestStars_0", 3);
    prefs.setInt("BestStars_2", 1);
    prefs.setInt("BestStars_4", 9); // out of range: read as the most there is
    toLevelPanel();
    auto* tiles = engine->findObjectOfType<game::LevelTiles>();
    ASSERT_TRUE(tiles);
    frames(1);
    EXPECT_EQ(tiles->shownStars(0), 3);
    EXPECT_EQ(tiles->shownStars(1), 0);
    EXPECT_EQ(tiles->shownStars(2), 1);
    EXPECT_EQ(tiles->shownStars(4), 3);
    EXPECT_EQ(at("LevelSelectionPanel/Grid/Level1")->child(1)->name(), "Lock") << "the lock stays child 1";

    // The pictures are made by the build; each tile shows its own level's.
    EXPECT_EQ(tiles->picturesLoaded(), GameContants::kLevelCount);
    for (int level = 0; level < GameContants::kLevelCount; ++level) {
        EXPECT_EQ(sprite("LevelSelectionPanel/Grid/Level" + std::to_string(level + 1)),
                  game::LevelTiles::pictureName(level));
        EXPECT_EQ(menu->levelImageSprites[level], game::LevelTiles::pictureName(level));
    }

    // A rating earned later shows when the tiles come back.
    prefs.setInt("BestStars_1", 2);
    at("LevelSelectionPanel")->setActive(false);
    at("LevelSelectionPanel")->setActive(true);
    frames(1);
    EXPECT_EQ(tiles->shownStars(1), 2);
}

TEST_F(ShopAndTiles, TheSettingsListEveryKeyAndTheReadmeToo) {
    startMenu();
    press("MainMenuPanel/RoundButtons/SettingsButton");
    press("SettingsPanel/Dialog/KeysButton");
    EXPECT_TRUE(activeSelf("SettingsPanel/Dialog/ControlsPage"));
    const std::string keys = labelText("SettingsPanel/Dialog/ControlsPage/Keys");
    const std::string actions = labelText("SettingsPanel/Dialog/ControlsPage/Actions");
    std::ifstream readme(BUSGAME_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    for (const auto& [key, action] : game::ControlsPage::controls()) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
        EXPECT_NE(actions.find(action), std::string::npos) << action;
        EXPECT_NE(text.str().find(key.substr(0, key.find(','))), std::string::npos) << "README lacks " << key;
    }
    press("SettingsPanel/Dialog/ControlsPage/CloseButton");
    EXPECT_FALSE(activeSelf("SettingsPanel/Dialog/ControlsPage"));
}

} // namespace
