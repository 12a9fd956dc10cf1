/*
 * Dresses the level selection's tiles with preview pictures and a row of stars for the best
 * result. A tile's index in the list is also its level number, which ties together the picture
 * file, the sprite name, the menu's sprite list and the stored stars. Starting loads the pictures
 * and builds the rows before colouring them; each later enabling only recolours the stars, so
 * results earned in between show up.
 */
#include "game/menus/level_tiles.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/ui/rect_layout.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_system.h"
#include "game/level/level_result.h"
#include "game/menus/main_menus.h"

namespace game {

namespace {
constexpr const char* kStarRow = "Stars";
constexpr int kStars = 3;
} // namespace

std::string LevelTiles::pictureName(int level) {
    return "preview:level_" + std::to_string(level);
}

void LevelTiles::onStart() {
    m_started = true;
    loadPictures();
    for (const eng::ObjectRef& ref : tiles) {
        if (eng::GameObject* tile = ref.get()) {
            makeStarRow(*tile);
        }
    }
    refreshStars();
}

void LevelTiles::onEnabled() {
    // Enabling can come before the start, when the star rows have not been built; onStart does the
    // first refresh itself.
    if (m_started) {
        refreshStars();
    }
}

void LevelTiles::loadPictures() {
    eng::UiSystem* ui = engine().findSystem<eng::UiSystem>();
    MainMenus* menu = engine().findObjectOfType<MainMenus>();
    for (size_t i = 0; i < tiles.size(); ++i) {
        const std::string name = pictureName(static_cast<int>(i));
        const auto path = eng::Assets::find("previews/level_" + std::to_string(i) + ".png");
        if (!path) {
            continue; // not rendered in this build: the tile keeps its colour
        }
        std::optional<eng::Image> image = eng::readPng(*path);
        if (!image) {
            continue;
        }
        if (ui) {
            ui->sprites().add(name, std::move(*image));
        }
        // Counts pictures that were found and decoded, whether or not a tile has an image to show
        // them.
        ++m_pictures;
        if (eng::GameObject* tile = tiles[i].get()) {
            if (auto* picture = tile->getComponent<eng::UiImage>()) {
                picture->setSprite(name);
                // White leaves the picture's own colours unchanged, where the tile's plain colour
                // would tint it.
                picture->setColor({1.0f, 1.0f, 1.0f, 1.0f});
            }
        }
        // The menu's list is not grown here, so levels beyond its length get a picture on the tile
        // alone.
        if (menu && i < menu->levelImageSprites.size()) {
            menu->levelImageSprites[i] = name;
        }
    }
}

void LevelTiles::makeStarRow(eng::GameObject& tile) {
    // The row is recognised by its name, so a tile that already has one does not get a second.
    if (tile.findChild(kStarRow)) {
        return;
    }
    // Added last, so the tile's own children keep their places (the lock overlay is child 1).
    eng::GameObject* row = engine().createObject(kStarRow, &tile);
    auto* layout = row->addComponent<eng::RectLayout>();
    layout->anchorMin = layout->anchorMax = {0.0f, 0.0f}; // top left: the lock badge has the top right
    layout->pivot = {0.0f, 0.0f};
    layout->position = {4.0f, 4.0f};
    layout->size = {84.0f, 26.0f};
    for (int s = 0; s < kStars; ++s) {
        eng::GameObject* star = engine().createObject("Star" + std::to_string(s + 1), row);
        auto* l = star->addComponent<eng::RectLayout>();
        l->anchorMin = l->anchorMax = {0.5f, 0.5f};
        // The stars sit at -27, 0 and 27 from the row's centre. At 25 wide they leave gaps of 2
        // and span 79 of the row's 84.
        l->position = {static_cast<float>(s - 1) * 27.0f, 0.0f};
        l->size = {25.0f, 25.0f};
        auto* image = star->addComponent<eng::UiImage>();
        image->setSprite("icon:star");
        // Lets a click on a star reach the tile beneath it.
        image->raycastTarget = false;
        image->setColor(starOff);
    }
}

void LevelTiles::refreshStars() {
    for (size_t i = 0; i < tiles.size(); ++i) {
        eng::GameObject* tile = tiles[i].get();
        eng::GameObject* row = tile ? tile->findChild(kStarRow) : nullptr;
        if (!row) {
            continue;
        }
        const int best = LevelResult::bestStars(engine(), static_cast<int>(i));
        for (size_t s = 0; s < row->childCount(); ++s) {
            if (auto* image = row->child(s)->getComponent<eng::UiImage>()) {
                // With a best of 2, stars 0 and 1 are lit and star 2 is dimmed.
                image->setColor(static_cast<int>(s) < best ? starOn : starOff);
            }
        }
    }
}

int LevelTiles::shownStars(int level) const {
    // The range is tested before the index is used, since a vector does not check it; an empty
    // tile reference also gives 0.
    if (level < 0 || level >= static_cast<int>(tiles.size()) || !tiles[level]) {
        return 0;
    }
    eng::GameObject* row = tiles[level]->findChild(kStarRow);
    int lit = 0;
    for (size_t s = 0; row && s < row->childCount(); ++s) {
        const auto* image = row->child(s)->getComponent<eng::UiImage>();
        // Counts what is really on screen by comparing colours, not the stored result. It
        // therefore relies on starOn differing from starOff and being unchanged since the last
        // refresh.
        lit += image && image->color == starOn ? 1 : 0;
    }
    return lit;
}

void LevelTiles::describe(eng::TypeBuilder<LevelTiles>& t) {
    t.name("LevelTiles").field("tiles", &LevelTiles::tiles);
    t.field("starOn", &LevelTiles::starOn).field("starOff", &LevelTiles::starOff);
    t.op("shownStars", &LevelTiles::shownStars).op("picturesLoaded", &LevelTiles::picturesLoaded);
}

} // namespace game
