/*
 * Runs the OpenAL audio device on OpenAL Soft's null output and checks opening, voice settings,
 * buffer lifetime and the end of a one-shot sound. Voice settings are read back with plain AL
 * calls on the source behind a voice, so the test sees what OpenAL holds and not just what the
 * device remembers. The driver is chosen during static initialisation, before a test body can open
 * a device. Progress such as a finished sound or a dropped buffer is checked after calls to
 * update.
 */
#include "engine/audio/openal/openal_audio_device.h"
#include "engine/core/log.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::AudioClip;
using eng::OpenAlAudioDevice;

// OpenAL Soft reads its driver list once, at its first use in the process: its null output renders
// into nothing at real-time pace, so these tests behave the same with or without a sound card.
const bool kNullDriverForced = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

struct LogLines {
    LogLines() {
        eng::Log::setConsoleEnabled(false);
        // The callback holds this, so the object must stay in place until its destructor removes
        // the listener.
        id = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level >= eng::LogLevel::Warning) {
                lines.emplace_back(text);
            }
        });
    }
    ~LogLines() {
        eng::Log::removeListener(id);
        eng::Log::setConsoleEnabled(true);
    }
    int id = 0;
    std::vector<std::string> lines;
};

eng::AudioClipPtr toneClip(int frames, int channels = 1) {
    std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // A ramp that repeats every 50 samples and runs from -10000 to 49 * 400 - 10000 = 9600,
        // well inside the 16-bit range.
        samples[i] = static_cast<int16_t>((i % 50) * 400 - 10000);
    }
    return AudioClip::fromSamples("tone", 22050, channels, samples);
}

TEST(OpenAlAudioDevice, UnknownDeviceGivesNullAndOneWarning) {
    ASSERT_TRUE(kNullDriverForced);
    LogLines log;
    EXPECT_EQ(OpenAlAudioDevice::open("no such sound device"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no sound device"), std::string::npos) << log.lines[0];

    // The fallback adds exactly one line to the one already logged, so the failed open is not
    // reported twice.
    auto fallback = eng::openAudioDeviceOrNull("no such sound device");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->backendName(), "null");
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(OpenAlAudioDevice, VoiceSettingsReachTheirSource) {
    auto device = OpenAlAudioDevice::open();
    ASSERT_NE(device, nullptr) << "OpenAL Soft's null output should always open";
    EXPECT_EQ(device->backendName(), "openal");
    auto v = device->createVoice();
    ALuint source = device->sourceOf(v);
    // OpenAL uses 0 for no source, and the queries below would tell nothing without a real one.
    ASSERT_NE(source, 0u);

    // One second of sound at 22050 Hz, and looped below, so it cannot run out before the playing
    // checks.
    device->setClip(v, toneClip(22050));
    device->setVolume(v, 0.25f);
    device->setPitch(v, 1.5f);
    device->setLoop(v, true);
    ALfloat gain = 0, pitch = 0;
    ALint looping = 0, buffer = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    alGetSourcef(source, AL_PITCH, &pitch);
    alGetSourcei(source, AL_LOOPING, &looping);
    alGetSourcei(source, AL_BUFFER, &buffer);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_NE(buffer, 0);

    device->setMute(v, true);
    alGetSourcef(source, AL_GAIN, &gain);
    // Muting brings the gain in OpenAL to 0 while the voice keeps its own volume of 0.25.
    EXPECT_FLOAT_EQ(gain, 0.0f);
    EXPECT_FLOAT_EQ(device->voice(v).volume, 0.25f);

    device->play(v);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    device->update(0.016);
    EXPECT_TRUE(device->isPlaying(v));
    device->stop(v);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_FALSE(device->isPlaying(v));
    // OpenAL holds the first error until it is read, so this one check covers the whole test.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OpenAlAudioDevice, BuffersAreSharedPerClipAndFreedWithTheClip) {
    auto device = OpenAlAudioDevice::open();
    ASSERT_NE(device, nullptr);
    auto a = device->createVoice();
    auto b = device->createVoice();
    {
        // The local pointer ends with this block. After that the voices decide whether the stereo
        // clip stays alive.
        auto shared = toneClip(1000, 2);
        device->setClip(a, shared);
        device->setClip(b, shared);
        EXPECT_EQ(device->bufferCount(), 1u);
        // Voice b moves on to a second clip while a still holds the first, hence two buffers.
        device->setClip(b, toneClip(500));
        EXPECT_EQ(device->bufferCount(), 2u);
        device->update(0.0);
        EXPECT_EQ(device->bufferCount(), 2u) << "both clips are still on voices";
    }
    // This lets go of the last holder of the stereo clip. The drop in the count is expected after
    // the following update.
    device->setClip(a, nullptr);
    device->update(0.0);
    EXPECT_EQ(device->bufferCount(), 1u) << "the stereo clip is gone, so is its buffer";
    device->destroyVoice(b);
    device->update(0.0);
    EXPECT_EQ(device->bufferCount(), 0u);
    // A destroyed voice answers with 0, the value for no source.
    EXPECT_EQ(device->sourceOf(b), 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OpenAlAudioDevice, OneShotVoiceFinishes) {
    auto device = OpenAlAudioDevice::open();
    ASSERT_NE(device, nullptr);
    auto v = device->createVoice();
    device->setClip(v, toneClip(441)); // 20 ms
    device->play(v);
    EXPECT_TRUE(device->isPlaying(v));
    // The null output mixes in real time on its own thread; give it ample time on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends when the voice finishes or the deadline passes, so a voice that hangs fails
    // the check below instead of blocking the run.
    while (device->isPlaying(v) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device->update(0.005);
    }
    EXPECT_FALSE(device->isPlaying(v));
}

} // namespace
