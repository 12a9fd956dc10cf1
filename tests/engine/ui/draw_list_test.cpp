/*
 * Builds draw lists from small UI trees and checks the items in them: their order, pixel
 * rectangles, sprites, text sizes and effects. A null renderer stands in for the graphics side, so
 * sprite uploads and text measuring work without a window. Tests that build more than once clear
 * the item list in between, so that indexes and counts describe one build alone.
 */
#include "engine/render/renderer.h"
#include "ui_test_support.h"

#include <glm/gtc/matrix_transform.hpp>

using namespace eng;
using namespace ui_test;

namespace {

class UiDrawing : public UiFixture {
protected:
    template <typename T>
    std::vector<T> itemsOf(const DrawList& list) {
        std::vector<T> out;
        for (const UiItem& i : list.ui) {
            if (const T* t = std::get_if<T>(&i)) {
                out.push_back(*t);
            }
        }
        return out;
    }
    NullRenderer renderer{{1280, 720}};
};

TEST_F(UiDrawing, CanvasesDrawInSortOrderParentsBeforeChildren) {
    // Created first but given the higher sort order, so its blue box must come last; creation
    // order alone would put it first.
    GameObject* over = canvas("Over", 2);
    centred("OverBox", over, {0, 0}, {10, 10})->getComponent<UiImage>()->color = {0, 0, 1, 1};
    GameObject* under = canvas("Under", 1);
    GameObject* panel = centred("Panel", under, {0, 0}, {300, 300});
    panel->getComponent<UiImage>()->color = {1, 0, 0, 1};
    centred("Child", panel, {0, 0}, {100, 100})->getComponent<UiImage>()->color = {0, 1, 0, 1};
    GameObject* hidden = centred("Hidden", panel, {0, 0}, {100, 100});
    hidden->getComponent<UiImage>()->setEnabled(false);

    DrawList list;
    ui.buildDrawList(list, renderer, 1920, 1080);
    const auto rects = itemsOf<UiRect>(list);
    ASSERT_EQ(rects.size(), 3u) << "a disabled image is not drawn";
    EXPECT_EQ(rects[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(rects[1].color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(rects[2].color, (Color{0, 0, 1, 1}));
    // At 1920x1080 the canvas scale is 1.5, so the 300-unit panel is 450 pixels wide and starts at
    // 960 - 225 = 735 and 540 - 225 = 315.
    EXPECT_EQ(rects[0].rect, (PixelRect{735, 315, 450, 450}));
}

TEST_F(UiDrawing, ImagesCarrySpritesFillsAndRoundedCorners) {
    GameObject* root = canvas("HUD");
    UiImage* icon = centred("Icon", root, {0, 0}, {200, 100})->getComponent<UiImage>();
    icon->sprite = "icon:steering_wheel";
    icon->preserveAspect = true;
    icon->cornerRadius = 8;
    icon->fillMode = FillMode::Radial;
    icon->fillAmount = 1.5f;
    UiImage* unknown = centred("Unknown", root, {0, 200}, {50, 50})->getComponent<UiImage>();
    unknown->sprite = "no-such-sprite";

    DrawList list;
    // The cast selects the overload for a const renderer, which cannot upload, so the sprite
    // handle stays 0 until the next build with a mutable one.
    ui.buildDrawList(list, static_cast<const Renderer&>(renderer), 1280, 720);
    EXPECT_EQ(itemsOf<UiRect>(list)[0].sprite, 0u) << "not uploaded yet through a const renderer";
    list.ui.clear();
    ui.buildDrawList(list, renderer, 1280, 720);
    const auto rects = itemsOf<UiRect>(list);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NE(rects[0].sprite, 0u) << "uploaded on first use";
    // The 200x100 box starts at (540, 310). A square icon is limited by the height of 100 and
    // centred, which moves its left edge to 590.
    EXPECT_EQ(rects[0].rect, (PixelRect{590, 310, 100, 100})) << "square icon kept square";
    EXPECT_FLOAT_EQ(rects[0].cornerRadius, 8.0f);
    EXPECT_EQ(rects[0].fillMode, FillMode::Radial);
    EXPECT_FLOAT_EQ(rects[0].fillAmount, 1.0f) << "clamped";
    EXPECT_EQ(rects[1].sprite, 0u) << "an unknown sprite is a plain rectangle";

    // Sprite handles belong to one renderer, so a handle remembered from the first must not be
    // taken as an upload to this one.
    NullRenderer other{{1280, 720}};
    list.ui.clear();
    ui.buildDrawList(list, other, 1280, 720);
    EXPECT_NE(itemsOf<UiRect>(list)[0].sprite, 0u) << "re-uploaded for another renderer";
}

TEST_F(UiDrawing, TextsScaleAndCarryTheirEffects) {
    GameObject* root = canvas("HUD");
    GameObject* o = centred("Coins", root, {0, 0}, {300, 60});
    // The helper adds an image to the object; switched off, it leaves the text as the only source
    // of items.
    o->getComponent<UiImage>()->setEnabled(false);
    Label* label = o->addComponent<Label>();
    label->text = "2500";
    label->fontSize = 30;
    label->effects.outline = true;
    label->effects.shadow = true;

    DrawList list;
    ui.buildDrawList(list, renderer, 1920, 1080);
    const auto texts = itemsOf<UiText>(list);
    ASSERT_EQ(texts.size(), 10u) << "shadow, eight outline copies, the text";
    EXPECT_EQ(texts.back().text, "2500");
    EXPECT_FLOAT_EQ(texts.back().sizePx, 45.0f);
    EXPECT_EQ(texts.back().color, label->color);
    // The shadow comes first and the text itself last, so front and back compare exactly these
    // two. An offset of 3 pixels at scale 1.5 is 2 canvas units.
    EXPECT_FLOAT_EQ(texts.front().rect.x - texts.back().rect.x, 3.0f) << "shadow offset scales too";

    // Without effects the label yields a single item, so index 0 below is the fitted text and not
    // its shadow.
    label->effects = {};
    label->bestFit = true;
    label->text = "A rather long line of text that cannot fit";
    list.ui.clear();
    ui.buildDrawList(list, renderer, 1920, 1080);
    const UiText fitted = itemsOf<UiText>(list).at(0);
    EXPECT_LT(fitted.sizePx, 45.0f);
    EXPECT_LE(renderer.measureText(fitted.text, fitted.sizePx).x, fitted.rect.width + 0.5f);

    label->setText("");
    list.ui.clear();
    ui.buildDrawList(list, 1280, 720);
    EXPECT_TRUE(list.ui.empty()) << "empty texts emit nothing";
}

TEST_F(UiDrawing, HeadlessTextEstimateWrapsAtSpaces) {
    const glm::vec2 one = measureUiText(nullptr, "abcd", 10);
    // Without a renderer each character counts as 0.55 of the font size and each line as 1.2: 4 x
    // 5.5 = 22 wide, 12 high.
    EXPECT_FLOAT_EQ(one.x, 22.0f);
    EXPECT_FLOAT_EQ(one.y, 12.0f);
    // Two words with their space are 9 x 5.5 = 49.5 wide, over the limit of 40, so each word gets
    // its own line: 3 x 12 = 36.
    const glm::vec2 wrapped = measureUiText(nullptr, "abcd efgh ijkl", 10, 40);
    EXPECT_FLOAT_EQ(wrapped.y, 36.0f);
    EXPECT_FLOAT_EQ(wrapped.x, 22.0f);
    // The wider line has two characters, 2 x 5.5 = 11. Counting its four UTF-8 bytes would give
    // 22.
    EXPECT_FLOAT_EQ(measureUiText(nullptr, "äö\nx", 10).x, 11.0f) << "counts characters, not bytes";
}

TEST_F(UiDrawing, WorldTextsDrawAtTheProjectedPointBelowCanvases) {
    GameObject* sign = engine.createObject("Sign");
    sign->transform().setPosition({0, 0, 20});
    Text3D* text = sign->addComponent<Text3D>();
    text->text = "Stop";
    canvas("HUD");
    centred("Box", engine.findByPath("HUD"), {0, 0}, {10, 10});

    DrawList list;
    CameraView camera;
    camera.view = glm::lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    // World texts are projected through the cameras in the list. Clearing only the UI items later
    // keeps this camera for the second build.
    list.cameras.push_back(camera);
    ui.buildDrawList(list, renderer, 1280, 720);
    ASSERT_EQ(list.ui.size(), 2u);
    const UiText& t = std::get<UiText>(list.ui[0]);
    EXPECT_NEAR(t.rect.x + t.rect.width / 2, 640, 0.5);
    EXPECT_NEAR(t.rect.y + t.rect.height / 2, 360, 0.5);
    EXPECT_FLOAT_EQ(t.sizePx, 16.0f) << "32 px at 10 m is 16 px at 20 m";
    EXPECT_TRUE(std::holds_alternative<UiRect>(list.ui[1]));

    sign->transform().setPosition({0, 0, -20});
    list.ui.clear();
    ui.buildDrawList(list, renderer, 1280, 720);
    EXPECT_EQ(itemsOf<UiText>(list).size(), 0u) << "behind the camera";
}

} // namespace
