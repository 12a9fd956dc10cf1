// Whole files read in one go: every byte of a binary file, an empty one, one whose size the file
// system does not tell, and a clear error for a missing one.
#include "engine/core/assets.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using eng::Assets;

TEST(AssetsRead, WholeFilesAreReadByteForByte) {
    testing_support::TempDir dir("busgame-assets-read");
    std::mt19937 rng(3);
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(3u << 20)}) {
        SCOPED_TRACE(size);
        std::string written(size, '\0');
        for (char& c : written) {
            c = static_cast<char>(rng()); // NULs and line ends among them
        }
        const std::string path = (dir / ("f" + std::to_string(size))).string();
        std::ofstream(path, std::ios::binary) << written;
        const auto text = Assets::readText(path);
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == written);
        const auto bytes = Assets::readBytes(path);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == written);
    }
}

TEST(AssetsRead, AFileOfUnknownSizeIsReadToItsEnd) {
    // The kernel's files say they are empty and still have text.
    const auto status = Assets::readText("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_EQ(status->back(), '\n');
}

TEST(AssetsRead, AMissingFileIsAnErrorWithAReason) {
    testing_support::TempDir dir("busgame-assets-read");
    std::string error;
    EXPECT_FALSE(Assets::readBytes((dir / "none").string(), &error));
    EXPECT_EQ(error, "cannot open file");
    error.clear();
    EXPECT_FALSE(Assets::readText((dir / "none").string(), &error));
    EXPECT_EQ(error, "cannot open file");
}

} // namespace
