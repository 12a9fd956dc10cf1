#include <cstdlib>
#include <filesystem>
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

// The main menu in a real window under Xvfb (Mesa's software renderer): the screenshot is not blank
// and shows the title's yellow where the title is.
TEST(WindowedProgram, MainMenuScreenshotShowsTheTitle) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    fs::path dir = fs::temp_directory_path() / ("busgame-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path png = dir / "menu.png";
    // The software rasteriser keeps allocations until exit: leak checks would blame it, not us.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x720x24' " +
                      std::string(BUSGAME_BINARY) + " --data-dir " + (dir / "data").string() +
                      " --screenshot " + png.string() + " --at 2.5 > " + (dir / "out.txt").string() + " 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << "busgame failed; see " << (dir / "out.txt");
    Png shot = readPng(png);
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
    // The title (yellow #FFD23F) stands in the top quarter of the window.
    int yellow = 0;
    for (int y = shot.height * 5 / 100; y < shot.height * 26 / 100; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            yellow += near(shot.at(x, y), 0xFF, 0xD2, 0x3F, 40) ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 2000) << "the title's colour is where the title is";
    int yellowBelow = 0;
    for (int y = shot.height * 80 / 100; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            yellowBelow += near(shot.at(x, y), 0xFF, 0xD2, 0x3F, 40) ? 1 : 0;
        }
    }
    EXPECT_LT(yellowBelow, 200) << "and not elsewhere";
    fs::remove_all(dir);
}

} // namespace
