/*
 * Feeds made-up pointer and keyboard input to the GUI one frame at a time, then checks what the
 * controls return and which items land in the draw list. The draw list starts empty in each frame
 * while the GuiState is handed on, which lets a press in one frame be paired with a release in a
 * later one. Controls are drawn between beginFrame and endFrame. The skin test stands apart: it
 * writes small JSON files to a temporary directory and loads them from there.
 */
#include "engine/core/assets.h"
#include "engine/render/gui.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <variant>

namespace {

using eng::Gui;
using eng::GuiInput;

/// Runs GUI frames against one remembered state, as a render system does.
class GuiControls : public ::testing::Test {
protected:
    template <typename F>
    void frame(const GuiInput& input, F&& draw) {
        // Emptied first, so checks made after several frames see only the items of the last one.
        list = {};
        Gui::beginFrame(list, {800, 600}, input, &state);
        draw();
        Gui::endFrame();
    }
    // The flags describe one frame: `down` is set in the frame of the press, `held` while the
    // button stays pressed and `up` in the frame of the release.
    static GuiInput at(float x, float y, bool down, bool held, bool up) {
        GuiInput in;
        in.pointer = {x, y};
        in.pointerDown = down;
        in.pointerHeld = held;
        in.pointerUp = up;
        return in;
    }
    std::vector<eng::UiText> texts() const {
        std::vector<eng::UiText> out;
        for (const auto& item : list.ui) {
            if (const auto* t = std::get_if<eng::UiText>(&item)) {
                out.push_back(*t);
            }
        }
        return out;
    }
    eng::DrawList list;
    eng::GuiState state;
    const eng::PixelRect rect{100, 100, 200, 50};
};

TEST_F(GuiControls, AButtonFiresWhenReleasedOnItAfterBeingPressedOnIt) {
    struct Step {
        GuiInput input;
        bool clicked;
    };
    // The button covers 100..300 x 100..150, so the pointer may wander from (150, 120) to (160,
    // 125) and still click.
    const Step pressAndRelease[] = {{at(150, 120, true, true, false), false},
                                    {at(160, 125, false, true, false), false},
                                    {at(160, 125, false, false, true), true}};
    for (const Step& s : pressAndRelease) {
        bool clicked = false;
        frame(s.input, [&] { clicked = Gui::button(rect, "OK"); });
        EXPECT_EQ(clicked, s.clicked);
    }
    const Step dragOff[] = {{at(150, 120, true, true, false), false},
                            {at(500, 500, false, false, true), false}};
    const Step pressElsewhere[] = {{at(500, 500, true, true, false), false},
                                   {at(150, 120, false, false, true), false}};
    // The arrays decay to pointers here and lose their length, so the inner loop spells out the
    // two steps.
    for (const auto* steps : {dragOff, pressElsewhere}) {
        for (int i = 0; i < 2; ++i) {
            bool clicked = false;
            frame(steps[i].input, [&] { clicked = Gui::button(rect, "OK"); });
            EXPECT_FALSE(clicked);
        }
    }
    // Starts as true so that the check proves the button really returned false. The frame helper
    // has already ended its frame, so this is a second endFrame in a row.
    bool clicked = true;
    Gui::endFrame();
    clicked = Gui::button(rect, "OK");
    EXPECT_FALSE(clicked) << "outside a GUI frame nothing is clicked";
}

TEST_F(GuiControls, ARepeatButtonIsTrueInEveryFrameItIsHeld) {
    // The weights tell the failures apart: a wrong true off the button would give 15, and one on
    // release 105.
    int held = 0;
    for (int i = 0; i < 5; ++i) {
        frame(at(150, 120, i == 0, true, false), [&] { held += Gui::repeatButton(rect, "\u25B2") ? 1 : 0; });
    }
    frame(at(400, 400, false, true, false), [&] { held += Gui::repeatButton(rect, "\u25B2") ? 10 : 0; });
    frame(at(150, 120, false, false, true), [&] { held += Gui::repeatButton(rect, "\u25B2") ? 100 : 0; });
    EXPECT_EQ(held, 5) << "held on it five frames; off it and released it is not";
}

TEST_F(GuiControls, AWindowsContentsAreRelativeToItAndClipped) {
    bool clicked = false;
    int shownId = -1;
    auto draw = [&] {
        Gui::window(
            7, {200, 200, 300, 200},
            [&](int id) {
                shownId = id;
                clicked = Gui::button({10, 40, 100, 30}, "Inside");
            },
            "Title");
    };
    frame(at(215, 250, true, true, false), draw);
    frame(at(215, 250, false, false, true), draw);
    EXPECT_EQ(shownId, 7);
    EXPECT_TRUE(clicked) << "the button is at 210..310 x 240..270 on the screen";
    const auto t = texts();
    // One title and one button label, from the second frame alone.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "Title");
    EXPECT_EQ(t[1].rect.x, 210 + eng::GuiSkin::defaults().button.padding);
    // Each enabled clip overwrites the flag, so the last one in the list has to be the window's
    // rectangle.
    bool clipped = false;
    for (const auto& item : list.ui) {
        if (const auto* c = std::get_if<eng::UiClip>(&item); c && c->enabled) {
            clipped = c->rect == eng::PixelRect{200, 200, 300, 200};
        }
    }
    EXPECT_TRUE(clipped);
}

TEST_F(GuiControls, ATextAreaTakesTheKeyboardOnceClicked) {
    std::string text = "Click Here";
    // The control returns the edited text, and the caller has to store it and pass it in again
    // next frame.
    auto area = [&] { text = Gui::textArea(rect, text); };
    GuiInput typing;
    typing.typed = "!";
    frame(typing, area);
    EXPECT_EQ(text, "Click Here") << "not focused yet";
    frame(at(150, 120, true, true, false), area);
    frame(typing, area);
    EXPECT_EQ(text, "Click Here!");
    GuiInput erase;
    erase.backspace = true;
    erase.typed = "\xC3\xA9"; // é
    frame(erase, area);
    EXPECT_EQ(text, "Click Here\xC3\xA9") << "the backspace goes first, then the typing";
    // The two-byte character goes and the same one is typed again, so the text looks unchanged.
    // Erasing a single byte would leave a stray \xC3 in front of the new character.
    frame(erase, area);
    EXPECT_EQ(text, "Click Here\xC3\xA9") << "a whole character is erased, not one byte";
    frame(at(700, 500, true, true, false), area);
    frame(typing, area);
    EXPECT_EQ(text, "Click Here\xC3\xA9") << "a click elsewhere takes the keyboard away";
}

TEST(GuiSkins, LoadFromFilesOverTheDefaults) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("busgame-skins-" + std::to_string(::getpid()));
    fs::create_directories(dir / "skins");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before it is loaded.
    std::ofstream(dir / "skins" / "demo.json") << R"({"format": 1, "textArea": {"background": "#204080",
        "text": "#FFD23F", "fontSize": 20, "alignment": "middleCenter", "padding": 6}})";
    std::ofstream(dir / "skins" / "bad.json") << R"({"format": 1, "textArea": {"alignment": "sideways"}})";
    eng::Assets::setDirectories(dir.string(), (dir / "generated").string());
    std::string error;
    auto skin = eng::loadGuiSkin("demo", &error);
    ASSERT_TRUE(skin) << error;
    EXPECT_EQ(skin->textArea.fontSize, 20.0f);
    EXPECT_EQ(skin->textArea.horizontal, eng::TextAlign::Center);
    // The file says nothing about buttons, so their style has to come from the defaults.
    EXPECT_EQ(skin->button.background, eng::GuiSkin::defaults().button.background);
    EXPECT_FALSE(eng::loadGuiSkin("bad", &error));
    EXPECT_NE(error.find("alignment"), std::string::npos) << error;
    EXPECT_FALSE(eng::loadGuiSkin("missing", &error));
    fs::remove_all(dir);
}

} // namespace
