/*
 * Checks the game's generated sound clips against a table of limits, and checks the generator that
 * makes them. The fixture loads the build's clips once into a map shared by its tests, which
 * measure them with small signal helpers for level, strength at one frequency and share of high
 * frequencies. The recipe tests call the generator directly, and one of them compares a fresh run
 * with the build's files, which ties the clips measured here to the current generator. Fixture
 * tests assert that a loaded pointer is not null before they use clip(), which dereferences it.
 */
#include "clip_set.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using eng::AudioClip;
using eng::AudioClipPtr;

// One row per clip. A new recipe needs a row here too, because the number of recipes is compared
// with the number of rows.
struct Expected {
    std::string file;
    // Both length limits are inclusive.
    double minSeconds;
    double maxSeconds;
    // Selects the clip for the seam test, which compares its end with its beginning.
    bool loops;
};

// What the game needs of each clip; lengths are ranges so the sounds can be retuned freely.
const std::vector<Expected> kExpected = {
    {"menu_music.wav", 20.0, 40.0, true},    {"gameplay_music.wav", 20.0, 40.0, true},
    {"button_click.wav", 0.02, 0.3, false},  {"level_failed.wav", 1.5, 5.0, false},
    {"level_complete.wav", 1.5, 5.0, false}, {"door_open.wav", 0.5, 2.5, false},
    {"door_close.wav", 0.5, 2.5, false},     {"coin.wav", 0.2, 1.2, false},
    {"checkpoint.wav", 0.3, 2.0, false},     {"bus_engine.wav", 0.5, 4.0, true},
    {"bus_brake.wav", 0.5, 3.0, false},      {"bus_reverse_beep.wav", 0.5, 2.0, true},
    {"bus_gear.wav", 0.15, 1.0, false},      {"bus_turbo.wav", 0.8, 3.0, false},
    {"bus_crash.wav", 0.8, 3.0, false},      {"bus_horn.wav", 0.4, 2.0, false},
    {"bus_indicator.wav", 0.5, 1.2, true},
};

/// The first channel as floats in -1..1.
std::vector<float> mono(const AudioClip& clip) {
    // Samples are interleaved, so frame i of the first channel sits at i * channels: in a stereo
    // clip frame 3 is sample 6. Dividing by 32768 maps -32768 to exactly -1 and 32767 to just
    // under 1.
    std::vector<float> out(clip.frameCount());
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = clip.samples()[i * static_cast<size_t>(clip.channels())] / 32768.0f;
    }
    return out;
}

// Root mean square of `count` samples starting at `from`. Reading stops at the end of the signal
// but the sum is still divided by `count`, so a window should lie wholly inside the signal. A
// count of 0 gives 0.
double rms(const std::vector<float>& x, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i) {
        sum += double(x[i]) * x[i];
    }
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, count)));
}

/// Energy of the signal at one frequency (Goertzel), normalised by length.
double toneLevel(const std::vector<float>& x, double hz, int rate) {
    // Phase advance per sample in radians: 1100 Hz at 44100 samples a second gives about 0.157.
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The last two filter states are enough to give the magnitude. After division by the length, a
    // steady sine of amplitude A at `hz` reads about A / 2, so clips of different lengths can be
    // compared.
    return std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(x.size());
}

/// Fraction of the signal's power above `hz`, using a one-pole split (coarse but enough to tell a hiss
/// from a hum).
double shareAbove(const std::vector<float>& x, double hz, int rate) {
    // Smoothing factor of the low-pass: 2000 Hz at 44100 samples a second gives about 0.25.
    // Whatever the low-pass does not follow counts as high.
    const double a = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * hz / rate);
    double low = 0.0, highPower = 0.0, power = 0.0;
    for (float v : x) {
        low += a * (v - low);
        const double high = v - low;
        highPower += high * high;
        power += double(v) * v;
    }
    // Silence has no power to share out, so it returns 0 instead of dividing by zero.
    return power > 0.0 ? highPower / power : 0.0;
}

/// A temporary folder of its own (test cases run as parallel processes), removed afterwards.
struct ScratchDir {
    ScratchDir() {
        // mkdtemp writes the final name over the X characters, so it needs a writable string. If
        // it fails, `path` stays empty, and the test asserts on that before generating anything.
        std::string pattern = (fs::temp_directory_path() / "gen_clips_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
        }
    }
    ~ScratchDir() {
        // With an error code remove_all reports a failed removal without throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The clips as the build generated them (the generator's output folder of this build tree).
class GenClips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const auto& e : kExpected) {
            s_clips[e.file] = AudioClip::loadWav((s_dir / e.file).string());
        }
    }
    static void TearDownTestSuite() { s_clips.clear(); }
    // An unknown file name makes at() throw, whereas the tests' s_clips[...] yields a null pointer
    // that their ASSERT reports.
    static const AudioClip& clip(const std::string& file) { return *s_clips.at(file); }

    static inline const fs::path s_dir = fs::path(BUSGAME_GENERATED_DIR) / "audio";
    static inline std::map<std::string, AudioClipPtr> s_clips;
};

// The one test that runs the whole generator: what it writes now is byte for byte what the build
// generated, so the other tests may read the build's clips instead of making their own.
TEST(GenClipsRecipes, GeneratingWritesExactlyTheClipsOfTheBuild) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    ASSERT_TRUE(genclips::generateAll(scratch.path.string()));
    for (const auto& recipe : genclips::clipRecipes()) {
        const std::string made = bytesOf(scratch.path / recipe.fileName);
        // Two unreadable files would both come back empty and compare equal, so emptiness is ruled
        // out first.
        EXPECT_FALSE(made.empty()) << recipe.fileName;
        // Comparing inside EXPECT_TRUE keeps the failure message to the file name instead of
        // printing the contents of both files.
        EXPECT_TRUE(made == bytesOf(fs::path(BUSGAME_GENERATED_DIR) / "audio" / recipe.fileName))
            << recipe.fileName << " differs from the build's clip";
    }
}

TEST_F(GenClips, EveryClipIsWrittenAndLoads) {
    EXPECT_EQ(genclips::clipRecipes().size(), kExpected.size()) << "a clip is made that nothing expects";
    for (const auto& e : kExpected) {
        ASSERT_TRUE(fs::exists(s_dir / e.file)) << e.file;
        ASSERT_NE(s_clips[e.file], nullptr) << e.file;
        const auto& c = clip(e.file);
        EXPECT_TRUE(c.sampleRate() == 44100 || c.sampleRate() == 22050) << e.file;
        EXPECT_GE(c.lengthSeconds(), e.minSeconds) << e.file;
        EXPECT_LE(c.lengthSeconds(), e.maxSeconds) << e.file;
        EXPECT_EQ(c.name(), fs::path(e.file).stem().string());
    }
}

TEST_F(GenClips, ClipsAreAudibleAndDoNotClip) {
    for (const auto& e : kExpected) {
        ASSERT_NE(s_clips[e.file], nullptr) << e.file;
        const auto& samples = clip(e.file).samples();
        // Compares magnitudes, so a negative peak counts as much as a positive one. The values are
        // promoted to int, so the magnitude of -32768 does not overflow.
        const auto peak = std::max_element(samples.begin(), samples.end(),
                                           [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        const double peakLevel = std::abs(*peak) / 32768.0;
        EXPECT_GT(peakLevel, 0.3) << e.file << " is too quiet";
        EXPECT_LT(peakLevel, 0.99) << e.file << " reaches full scale";
        const auto x = mono(clip(e.file));
        // A single loud spike would pass the peak check, so the average level is checked as well.
        EXPECT_GT(rms(x, 0, x.size()), 0.02) << e.file << " is nearly silent";
    }
}

TEST_F(GenClips, LoopsStartAndEndAtTheSameLevelWithoutAJump) {
    for (const auto& e : kExpected) {
        if (!e.loops) {
            continue;
        }
        ASSERT_NE(s_clips[e.file], nullptr) << e.file;
        const auto& c = clip(e.file);
        for (int ch = 0; ch < c.channels(); ++ch) {
            std::vector<float> x(c.frameCount());
            for (size_t i = 0; i < x.size(); ++i) {
                x[i] =
                    c.samples()[i * static_cast<size_t>(c.channels()) + static_cast<size_t>(ch)] / 32768.0f;
            }
            // A quarter of a second, 11025 frames at 44100. Looping clips are expected to last at
            // least 0.5 s, so both windows fit and the unsigned subtraction below does not wrap.
            const size_t window = static_cast<size_t>(c.sampleRate() / 4);
            const double head = rms(x, 0, window);
            const double tail = rms(x, x.size() - window, window);
            // The ends may differ by half the louder level plus 0.01: with a head of 0.2 a tail of
            // 0.12 passes (0.08 against 0.11) and one of 0.08 fails (0.12). The constant keeps
            // very quiet ends from failing on tiny differences.
            EXPECT_LT(std::abs(head - tail), 0.5 * std::max(head, tail) + 0.01)
                << e.file << " channel " << ch << ": " << head << " vs " << tail;

            // The step from the last sample back to the first must look like any other step in the clip.
            std::vector<float> steps(x.size() - 1);
            for (size_t i = 0; i + 1 < x.size(); ++i) {
                steps[i] = std::abs(x[i + 1] - x[i]);
            }
            // Puts the 99.9th percentile step in its sorted place without a full sort. Using it
            // instead of the maximum keeps a few isolated large steps from loosening the limit.
            std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000),
                             steps.end());
            const float usualLargeStep = steps[steps.size() * 999 / 1000];
            EXPECT_LE(std::abs(x.front() - x.back()), usualLargeStep + 1e-3f)
                << e.file << " clicks at the seam";
        }
    }
}

TEST_F(GenClips, MusicIsStereoAndEffectsAreMono) {
    for (const auto& e : kExpected) {
        ASSERT_NE(s_clips[e.file], nullptr) << e.file;
        const bool music = e.file.find("music") != std::string::npos;
        if (music) {
            EXPECT_EQ(clip(e.file).channels(), 2) << e.file;
        } else if (e.file != "level_complete.wav" && e.file != "level_failed.wav") {
            // The two level jingles are left out of both checks, so they may be mono or stereo.
            EXPECT_EQ(clip(e.file).channels(), 1) << e.file << ": a positioned effect should be mono";
        }
    }
}

TEST_F(GenClips, SoundsHaveTheCharacterOfWhatTheyAre) {
    for (const auto& e : kExpected) {
        ASSERT_NE(s_clips[e.file], nullptr) << e.file;
    }
    const int rate = clip("bus_engine.wav").sampleRate();
    // The reversing alarm is a tone near 1.1 kHz, far above its neighbours.
    const auto beep = mono(clip("bus_reverse_beep.wav"));
    // Comparing with a neighbouring frequency in the same clip makes the check independent of its
    // volume.
    EXPECT_GT(toneLevel(beep, 1100, rate), 10 * toneLevel(beep, 700, rate));
    EXPECT_GT(toneLevel(beep, 1100, rate), 10 * toneLevel(beep, 1600, rate));
    // Air (brake, doors) is mostly hiss; the engine is mostly low rumble.
    EXPECT_GT(shareAbove(mono(clip("bus_brake.wav")), 2000, rate), 0.6);
    EXPECT_GT(shareAbove(mono(clip("door_open.wav")), 2000, rate), 0.15);
    EXPECT_GT(shareAbove(mono(clip("door_close.wav")), 2000, rate), 0.15);
    EXPECT_LT(shareAbove(mono(clip("bus_engine.wav")), 2000, rate), 0.2);
    // The engine idles: it fires about 37.5 times a second, so its level pulses at that rate.
    const auto engine = mono(clip("bus_engine.wav"));
    // The firing rate shows in the loudness, not necessarily as a tone, so the signal is rectified
    // and smoothed first. A factor of 0.01 follows over about 100 samples, some 2 ms at 44100, far
    // shorter than the 27 ms between pulses, so they survive.
    std::vector<float> envelope(engine.size());
    float follow = 0.0f;
    for (size_t i = 0; i < engine.size(); ++i) {
        follow += 0.01f * (std::abs(engine[i]) - follow);
        envelope[i] = follow;
    }
    EXPECT_GT(toneLevel(envelope, 37.5, rate), 3 * toneLevel(envelope, 23.0, rate));
    // The click is over almost at once.
    const auto click = mono(clip("button_click.wav"));
    // 441 samples at 44100. The shortest click allowed, 0.02 s, still holds separate first and
    // last windows.
    const size_t tenMs = static_cast<size_t>(rate / 100);
    EXPECT_GT(rms(click, 0, tenMs), 4 * rms(click, click.size() - tenMs, tenMs));
}

TEST(GenClipsRecipes, RenderingIsDeterministic) {
    for (const auto& recipe : genclips::clipRecipes()) {
        if (recipe.fileName == "coin.wav" || recipe.fileName == "bus_crash.wav") {
            // Rendering twice in one process shows up state carried from one render to the next.
            // The clip names differ on purpose, as only the samples are compared.
            auto a = recipe.render().toClip("a");
            auto b = recipe.render().toClip("b");
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->samples(), b->samples()) << recipe.fileName;
        }
    }
}

TEST(GenClipsRecipes, UnwritableDirectoryFailsWithAnError) {
    std::string pattern = (fs::temp_directory_path() / "gen_clips_test_blocker_XXXXXX").string();
    // mkstemp creates the file and returns it open; only its name is needed, so the descriptor is
    // closed at once.
    const int fd = mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    close(fd);
    const fs::path blocker = pattern;
    std::ofstream(blocker) << "a file where a directory should be";
    eng::QuietConsole quiet;
    int errors = 0;
    const int id = eng::Log::addListener(
        [&](eng::LogLevel level, std::string_view) { errors += level == eng::LogLevel::Error ? 1 : 0; });
    // The target lies below a regular file, so the folder cannot be created whatever the user's
    // permissions are.
    EXPECT_FALSE(genclips::generateAll((blocker / "audio").string()));
    // The listener holds a reference to the local `errors`, so it must go before the test ends;
    // the process state guard also compares listener counts.
    eng::Log::removeListener(id);
    EXPECT_GE(errors, 1);
    fs::remove(blocker);
}

} // namespace
