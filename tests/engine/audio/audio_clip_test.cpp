/*
 * Checks AudioClip as it is made from samples, written as WAV, parsed from memory and loaded from
 * disk. WavBuilder assembles files chunk by chunk, so that the parser meets unusual but valid
 * layouts as well as broken ones, and each broken one must be refused with a fitting reason. File
 * tests work in a temporary directory of their own, and ErrorLines gathers what gets logged.
 * Loading reads the chunks first and the samples on demand, which one test shows by changing the
 * file in between.
 */
#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using eng::AudioClip;
using Bytes = std::vector<std::byte>;

/// Collects error lines while a test runs, and keeps the console quiet.
class ErrorLines {
public:
    // The listener captures this object, so it must stay where it was made until the destructor
    // has removed the listener.
    ErrorLines() {
        eng::Log::setConsoleEnabled(false);
        m_id = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level == eng::LogLevel::Error) {
                lines.emplace_back(text);
            }
        });
    }
    // Switches the console on whatever its state was before, so two of these should not overlap.
    ~ErrorLines() {
        eng::Log::removeListener(m_id);
        eng::Log::setConsoleEnabled(true);
    }
    std::vector<std::string> lines;

private:
    int m_id = 0;
};

/// Builds WAV files chunk by chunk, so tests can make both sound and broken files.
class WavBuilder {
public:
    // Writes exactly four characters and no terminator, so shorter names need padding, as in "fmt
    // " and "cue ".
    WavBuilder& tag(const char* t) {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<std::byte>(t[i]));
        }
        return *this;
    }
    // Lowest byte first, as RIFF files need it: 22050 is 0x5622 and becomes 22 56 00 00.
    WavBuilder& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    WavBuilder& u16(uint16_t v) {
        m_bytes.push_back(static_cast<std::byte>(v & 0xFF));
        m_bytes.push_back(static_cast<std::byte>(v >> 8));
        return *this;
    }
    WavBuilder& raw(std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) {
            m_bytes.push_back(static_cast<std::byte>(v));
        }
        return *this;
    }
    // The RIFF size stays 0 whatever follows. Files built this way are expected to parse, so these
    // tests also require that the parser does not rely on that field.
    WavBuilder& header() { return tag("RIFF").u32(0).tag("WAVE"); }
    WavBuilder& fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
        // Bytes per frame: two channels of 16 bits give 4, and at 22050 frames per second the byte
        // rate written below is 88200.
        const auto align = static_cast<uint16_t>(channels * bits / 8);
        // The 16 is the length of the chunk's body: 2 + 2 + 4 + 4 + 2 + 2 bytes.
        return tag("fmt ").u32(16).u16(format).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    }
    // The size counts bytes, two per sample, so it is even and the chunk needs no pad byte.
    WavBuilder& data16(std::initializer_list<int16_t> samples) {
        tag("data").u32(static_cast<uint32_t>(samples.size() * 2));
        for (int16_t s : samples) {
            u16(static_cast<uint16_t>(s));
        }
        return *this;
    }
    Bytes bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

std::shared_ptr<const AudioClip> parse(const Bytes& bytes, std::string* error = nullptr) {
    return AudioClip::parseWav(bytes, "test", error);
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "audio_clip_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST(AudioClip, StereoClipSurvivesWavRoundTrip) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 2000; ++i) {
        // The left channel climbs from -32768 to 29201 and the right one falls from 32767 to
        // -1216. Both stay within 16 bits, and as they differ, swapped channels would be noticed.
        samples.push_back(static_cast<int16_t>(i * 31 - 32768));
        samples.push_back(static_cast<int16_t>(32767 - i * 17));
    }
    auto clip = AudioClip::fromSamples("tone", 22050, 2, samples);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frameCount(), 2000u);
    EXPECT_DOUBLE_EQ(clip->lengthSeconds(), 2000.0 / 22050.0);

    auto back = parse(clip->toWavBytes());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sampleRate(), 22050);
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->samples(), samples);
}

TEST_F(TempDir, SavedFileLoadsUnderItsStemName) {
    // Includes both ends of the 16-bit range. The clip's own name is unlike the file's, which
    // shows that loading takes the name from the path.
    auto clip = AudioClip::fromSamples("whatever", 44100, 1, {0, 1000, -1000, 32767, -32768});
    ASSERT_NE(clip, nullptr);
    const auto path = (m_dir / "door_open.wav").string();
    ASSERT_TRUE(clip->saveWav(path));
    auto loaded = AudioClip::loadWav(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "door_open");
    EXPECT_EQ(loaded->samples(), clip->samples());
    EXPECT_EQ(loaded->sampleRate(), 44100);
}

// Follows one path through three states: intact, cut short, and written anew. A clip loaded while
// the file was intact has not read its samples yet, so the cut still reaches it.
TEST_F(TempDir, ALoadedFileIsReadForItsSamplesOnlyWhenTheyAreAskedFor) {
    ErrorLines errors;
    std::vector<int16_t> samples;
    for (int i = 0; i < 3000; ++i) {
        samples.push_back(static_cast<int16_t>(i * 21 - 30000));
    }
    const auto path = (m_dir / "music.wav").string();
    ASSERT_TRUE(AudioClip::fromSamples("music", 22050, 2, samples)->saveWav(path));

    auto clip = AudioClip::loadWav(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frameCount(), 1500u) << "known from the chunks alone";
    EXPECT_DOUBLE_EQ(clip->lengthSeconds(), 1500.0 / 22050.0);
    // The samples come from the file as it is when they are first asked for, and stay.
    fs::resize_file(path, 100);
    // The file's chunks still announce 6000 bytes of samples (3000 of two bytes), far more than
    // 100 bytes can hold.
    auto early = AudioClip::loadWav(path);
    EXPECT_EQ(early, nullptr) << "a file cut short is refused at once";
    // This is the first request for the samples, and the file no longer has them. The clip keeps
    // its promised 3000 samples, all zero, so the size still agrees with the frameCount given
    // earlier.
    EXPECT_EQ(clip->samples().size(), samples.size());
    EXPECT_EQ(errors.lines.size(), 2u) << "the refused load, and the clip's samples turned to silence";
    EXPECT_EQ(clip->samples(), std::vector<int16_t>(samples.size(), 0));

    ASSERT_TRUE(AudioClip::fromSamples("music", 22050, 2, samples)->saveWav(path));
    auto intact = AudioClip::loadWav(path);
    ASSERT_NE(intact, nullptr);
    // This first request reads the samples into the clip, so removing the file afterwards changes
    // nothing.
    EXPECT_EQ(intact->samples(), samples);
    fs::remove(path);
    EXPECT_EQ(intact->samples(), samples) << "read once, kept";
}

TEST(AudioClip, ReadsPastUnknownAndOddSizedChunks) {
    // A LIST chunk of odd size (with its pad byte) before the format, and a cue chunk between format and
    // data.
    auto bytes = WavBuilder()
                     .header()
                     .tag("LIST")
                     .u32(3)
                     .raw({'a', 'b', 'c', 0})
                     .fmt(1, 1, 8000, 16)
                     .tag("cue ")
                     .u32(4)
                     .u32(0)
                     .data16({5, -5, 7})
                     .bytes();
    // The LIST size of 3 leaves out the pad byte, so the parser has to move on by 4. Moving by 3
    // would make it read the next chunk's tag one byte too early.
    auto clip = parse(bytes);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), (std::vector<int16_t>{5, -5, 7}));
    EXPECT_EQ(clip->sampleRate(), 8000);
}

TEST(AudioClip, WidensEightBitAndReadsExtensiblePcm) {
    // Eight-bit WAV samples are unsigned with 128 as silence. Each becomes (v - 128) * 256: 0
    // gives -32768, 128 gives 0 and 255 gives 32512. The fourth raw byte pads the odd size of 3.
    auto eight = WavBuilder().header().fmt(1, 1, 11025, 8).tag("data").u32(3).raw({0, 128, 255, 0}).bytes();
    auto clip = parse(eight);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), (std::vector<int16_t>{-32768, 0, 127 * 256}));

    // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format GUID.
    auto ext = WavBuilder()
                   .header()
                   .tag("fmt ")
                   .u32(40)
                   .u16(0xFFFE)
                   .u16(2)
                   .u32(48000)
                   .u32(48000 * 4)
                   .u16(4)
                   .u16(16)
                   .u16(22)
                   .u16(16)
                   .u32(3)
                   .raw({1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71})
                   .data16({1, 2, 3, 4})
                   .bytes();
    // The format chunk is 40 bytes here: the usual 16, two for the extension's length, and the 22
    // of the extension. Four samples in two channels make two frames.
    auto stereo = parse(ext);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->channels(), 2);
    EXPECT_EQ(stereo->frameCount(), 2u);
}

TEST(AudioClip, RejectsMalformedFilesWithAReason) {
    auto good = WavBuilder().header().fmt(1, 1, 8000, 16).data16({1, 2, 3, 4}).bytes();
    // Takes 3 of the 8 sample bytes away while the chunk still announces 8.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes garbage;
    for (char c : std::string("this is a text file, not a sound at all")) {
        garbage.push_back(static_cast<std::byte>(c));
    }
    // reasonPart has to occur somewhere in the error text; the rest of the wording is free.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reasonPart;
    };
    // Each entry is meant to fail for its own reason. In "half a frame" a single 16-bit sample
    // fills 2 bytes of a 4-byte stereo frame; in "data first" both chunks are there but in the
    // wrong order.
    const std::vector<Case> cases = {
        {"empty", {}, "too short"},
        {"text", garbage, "not a RIFF"},
        {"other RIFF type", WavBuilder().tag("RIFF").u32(4).tag("AVI ").bytes(), "not of type WAVE"},
        {"no chunks", WavBuilder().header().bytes(), "no format chunk"},
        {"format only", WavBuilder().header().fmt(1, 1, 8000, 16).bytes(), "no data chunk"},
        {"data first", WavBuilder().header().data16({1}).fmt(1, 1, 8000, 16).bytes(), "before the format"},
        {"truncated data", truncated, "truncated"},
        {"float samples", WavBuilder().header().fmt(3, 1, 8000, 32).data16({0, 0}).bytes(),
         "sample format 3"},
        {"24-bit", WavBuilder().header().fmt(1, 1, 8000, 24).data16({0, 0, 0}).bytes(), "24 bits"},
        {"six channels", WavBuilder().header().fmt(1, 6, 8000, 16).data16({0, 0, 0, 0, 0, 0}).bytes(),
         "channel count 6"},
        {"zero rate", WavBuilder().header().fmt(1, 1, 0, 16).data16({0}).bytes(), "sample rate"},
        {"half a frame", WavBuilder().header().fmt(1, 2, 8000, 16).data16({0}).bytes(), "whole number"},
        {"no samples", WavBuilder().header().fmt(1, 1, 8000, 16).data16({}).bytes(), "no samples"},
        {"short format", WavBuilder().header().tag("fmt ").u32(4).u16(1).u16(1).data16({0}).bytes(),
         "too short"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(parse(c.bytes, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.what << ": " << error;
    }
}

TEST(AudioClip, EveryTruncationAndRandomDamageIsRejectedOrReadSafely) {
    std::vector<int16_t> samples(300);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 97);
    }
    const Bytes good = AudioClip::fromSamples("x", 8000, 1, samples)->toWavBytes();
    // Tries all lengths from 0 to one byte short of the whole file, so even a missing half of the
    // last sample has to be noticed.
    for (size_t length = 0; length < good.size(); ++length) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(parse(cut), nullptr) << "cut at " << length;
    }
    // Flipped header bytes must never crash or read out of bounds; whatever parses must be consistent.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = good;
        for (int flips = 0; flips < 3; ++flips) {
            // Damage stays within the first 60 bytes, where the headers are. The 300 samples alone
            // take 600 bytes, so the index is within the file. The fixed seed repeats the same
            // damage in each run.
            damaged[random() % 60] = static_cast<std::byte>(random() & 0xFF);
        }
        // Some damage still leaves a readable file, for instance when it hits sample values alone,
        // so a clip is allowed here. It then has to consist of whole frames.
        if (auto clip = parse(damaged)) {
            EXPECT_LE(clip->samples().size() * 2, damaged.size());
            EXPECT_EQ(clip->samples().size() % static_cast<size_t>(clip->channels()), 0u);
        }
    }
}

TEST_F(TempDir, LoadingABadFileLogsTheFileAndTheReason) {
    ErrorLines errors;
    const auto missing = (m_dir / "missing.wav").string();
    EXPECT_EQ(AudioClip::loadWav(missing), nullptr);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find(missing), std::string::npos);

    const auto junk = (m_dir / "junk.wav").string();
    // The four characters after "fmt ", "garb", are read as the chunk's size, about 1.65 billion,
    // with three bytes left in the file. That is why the reason is truncation.
    std::ofstream(junk) << "RIFF1234WAVEfmt garbage";
    EXPECT_EQ(AudioClip::loadWav(junk), nullptr);
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_NE(errors.lines[1].find(junk), std::string::npos);
    EXPECT_NE(errors.lines[1].find("truncated"), std::string::npos) << errors.lines[1];
}

TEST(AudioClip, FromSamplesRefusesImpossibleLayouts) {
    ErrorLines errors;
    // The three refusals in turn: three channels, three samples that do not fill two-channel
    // frames, and a rate of 10.
    EXPECT_EQ(AudioClip::fromSamples("a", 44100, 3, {0, 0, 0}), nullptr);
    EXPECT_EQ(AudioClip::fromSamples("b", 44100, 2, {0, 0, 0}), nullptr);
    EXPECT_EQ(AudioClip::fromSamples("c", 10, 1, {0}), nullptr);
    EXPECT_EQ(errors.lines.size(), 3u);
    // An empty clip can be made from samples, although parsing a WAV file without samples is
    // refused.
    EXPECT_NE(AudioClip::fromSamples("d", 44100, 2, {}), nullptr);
}

} // namespace
