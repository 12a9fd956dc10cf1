#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Png readPng(const fs::path& path) {
    Png p;
    int channels = 0;
    unsigned char* data = stbi_load(path.string().c_str(), &p.width, &p.height, &channels, 4);
    if (data) {
        p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
        stbi_image_free(data);
    }
    return p;
}

bool near(const unsigned char* px, int r, int g, int b, int tolerance) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
           std::abs(px[2] - b) <= tolerance;
}

/// A busgame run in a real window under Xvfb (Mesa's software renderer) on a screen of `screen`
/// ("WxH"), with an optional automation script, that writes a screenshot at game time `at`.
class WindowedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xvfb-run is not installed";
        }
        dir = fs::temp_directory_path() / ("busgame-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Png screenshot(const std::string& screen, const std::string& script, double at) {
        const fs::path png = dir / "shot.png";
        fs::remove(png);
        fs::remove_all(dir / "data");
        std::string scriptArg;
        if (!script.empty()) {
            std::ofstream(dir / "script.txt") << script;
            scriptArg = " --script " + (dir / "script.txt").string();
        }
        // The software rasteriser keeps allocations until exit: leak checks would blame it, not us.
        std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 " + screen + "x24' " +
                          std::string(BUSGAME_BINARY) + " --data-dir " + (dir / "data").string() + scriptArg +
                          " --screenshot " + png.string() + " --at " + std::to_string(at) + " > " +
                          (dir / "out.txt").string() + " 2>&1";
        int rc = std::system(cmd.c_str());
        EXPECT_EQ(rc, 0) << "busgame failed; see " << (dir / "out.txt");
        return readPng(png);
    }

    fs::path dir;
};

/// Pixels of the title's yellow (#FFD23F) in the rows from `top` to `bottom` (shares of the height).
int yellowPixels(const Png& shot, double top, double bottom) {
    int yellow = 0;
    for (int y = static_cast<int>(shot.height * top); y < static_cast<int>(shot.height * bottom); ++y) {
        for (int x = 0; x < shot.width; ++x) {
            yellow += near(shot.at(x, y), 0xFF, 0xD2, 0x3F, 40) ? 1 : 0;
        }
    }
    return yellow;
}

// The main menu: the screenshot is not blank and shows the title's yellow where the title is.
TEST_F(WindowedProgram, MainMenuScreenshotShowsTheTitle) {
    Png shot = screenshot("1280x720", "", 2.5);
    ASSERT_GT(shot.width, 0) << "no screenshot written";
    // Not blank: many distinct colours.
    std::set<uint32_t> colours;
    for (int y = 0; y < shot.height; y += 7) {
        for (int x = 0; x < shot.width; x += 7) {
            const unsigned char* p = shot.at(x, y);
            colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
        }
    }
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GT(yellowPixels(shot, 0.05, 0.26), 2000) << "the title's colour is where the title is";
    EXPECT_LT(yellowPixels(shot, 0.80, 1.0), 200) << "and not elsewhere";
}

// With no window manager a full-screen request changes SDL's idea of the window's size but not the
// window: the 1280 x 720 window stays on the 960 x 540 screen. The frame and the menu's layout keep
// following the window as it is, in full screen and after F11 again.
TEST_F(WindowedProgram, FullScreenWithoutAWindowManagerDrawsAtTheWindowsRealSize) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"full screen", "wait 1\nkey f11\nwait 30\n"},
        {"full screen and back", "wait 1\nkey f11\nwait 1\nkey f11\nwait 30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Png shot = screenshot("960x540", c.script, 3.5);
        ASSERT_GT(shot.width, 0) << "no screenshot written";
        EXPECT_EQ(shot.width, 1280);
        EXPECT_EQ(shot.height, 720);
        EXPECT_GT(yellowPixels(shot, 0.05, 0.26), 2000) << "the title at its place in the whole window";
        EXPECT_LT(yellowPixels(shot, 0.80, 1.0), 200);
        // The coin icon's yellow sits at the top right of the whole window.
        int coin = 0;
        for (int y = 40; y < 80 && y < shot.height; ++y) {
            for (int x = 1040; x < 1076 && x < shot.width; ++x) {
                coin += near(shot.at(x, y), 0xFF, 0xD2, 0x3F, 40) ? 1 : 0;
            }
        }
        EXPECT_GT(coin, 100) << "the coin badge at the top right corner";
    }
}

} // namespace
