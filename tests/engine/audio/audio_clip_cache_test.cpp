/*
 * Checks how AudioClipCache turns a name or a path into a shared clip. A name is sought in the
 * audio folders of the assets and generated directories, the former winning, and a path to a .wav
 * file is loaded as it stands. Hits and misses are both remembered, but a miss holds just for the
 * directories it happened in. The fixture points the process-wide Assets directories at a
 * temporary tree, gathers error lines, and puts the old directories back afterwards.
 */
#include "engine/audio/audio_clip_cache.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class AudioClipCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "audio_clip_cache_test_XXXXXX").string();
        // mkdtemp overwrites the X's in place, so afterwards pattern holds the name of the
        // directory it made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "assets" / "audio");
        fs::create_directories(m_root / "generated" / "audio");
        // Read before setDirectories replaces them, as TearDown needs them for the restore.
        m_oldAssets = eng::Assets::assetsDir();
        m_oldGenerated = eng::Assets::generatedDir();
        eng::Assets::setDirectories((m_root / "assets").string(), (m_root / "generated").string());
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level == eng::LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
    }
    void TearDown() override {
        eng::Log::removeListener(m_listener);
        eng::Assets::setDirectories(m_oldAssets, m_oldGenerated);
        fs::remove_all(m_root);
    }
    // Both samples get the same value, so front() tells which file a clip came from.
    void writeClip(const fs::path& path, int16_t value) {
        eng::AudioClip::fromSamples("x", 8000, 1, {value, value})->saveWav(path.string());
    }

    eng::QuietConsole quietConsole;
    fs::path m_root;
    std::vector<std::string> errors;

private:
    std::string m_oldAssets, m_oldGenerated;
    int m_listener = 0;
};

TEST_F(AudioClipCacheTest, FindsGeneratedClipsByNameAndSharesThem) {
    writeClip(m_root / "generated" / "audio" / "coin.wav", 7);
    eng::AudioClipCache cache;
    auto a = cache.get("coin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->samples().front(), 7);
    // The same pointer, not an equal copy: the second get shares the first clip.
    EXPECT_EQ(cache.get("coin"), a);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioClipCacheTest, AssetFolderOverridesGeneratedClip) {
    writeClip(m_root / "generated" / "audio" / "coin.wav", 7);
    writeClip(m_root / "assets" / "audio" / "coin.wav", 9);
    eng::AudioClipCache cache;
    ASSERT_NE(cache.get("coin"), nullptr);
    EXPECT_EQ(cache.get("coin")->samples().front(), 9);
}

TEST_F(AudioClipCacheTest, MissingOrDamagedClipIsReportedOnce) {
    std::ofstream(m_root / "generated" / "audio" / "broken.wav") << "not a wav";
    eng::AudioClipCache cache;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.get("missing"), nullptr);
        EXPECT_EQ(cache.get("broken"), nullptr);
    }
    // Three rounds of two names are six failed lookups, yet two errors, since a repeated miss
    // stays silent.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("missing"), std::string::npos);
    EXPECT_NE(errors[1].find("broken"), std::string::npos);
}

TEST_F(AudioClipCacheTest, WavPathsLoadDirectly) {
    writeClip(m_root / "elsewhere.wav", 3);
    eng::AudioClipCache cache;
    auto clip = cache.get((m_root / "elsewhere.wav").string());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "elsewhere");
}

TEST_F(AudioClipCacheTest, AClipMissingFromEarlierFoldersIsFoundOnceTheFoldersChange) {
    eng::AudioClipCache cache;
    fs::path other = m_root / "other";
    fs::create_directories(other / "audio");
    writeClip(other / "audio" / "horn.wav", 5);
    EXPECT_EQ(cache.get("horn"), nullptr) << "not in the first folders";
    eng::Assets::setDirectories((m_root / "assets").string(), other.string());
    auto clip = cache.get("horn");
    ASSERT_NE(clip, nullptr) << "the miss belonged to the earlier folders";
    EXPECT_EQ(clip->samples().front(), 5);
    // The one error is from the first lookup; the second succeeded.
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
