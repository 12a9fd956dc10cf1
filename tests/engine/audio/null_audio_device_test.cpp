/*
 * Checks the audio device that makes no sound but still keeps time. A voice gets a clip and
 * settings, play starts it, and update moves its position by the frame time multiplied by the
 * pitch until the clip ends or wraps. The tests step the device in frames of 1/64 s and count
 * those after which the voice still plays, so starts, ends and loops can be checked exactly. Stale
 * ids and bad numbers have to leave the device usable.
 */
#include "engine/audio/audio_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using eng::AudioClip;
using eng::AudioClipPtr;
using eng::NullAudioDevice;
using eng::VoiceId;

// A frame time that binary floating point holds exactly, so frame counts at clip ends are exact.
constexpr double kFrame = 1.0 / 64.0;

// Rounds to the nearest sample, because a product such as 0.1 * 8000 need not be exact in floating
// point and truncating could lose one. The clip is mono, so samples and frames are the same
// number.
AudioClipPtr silentClip(double seconds, int rate = 8000) {
    return AudioClip::fromSamples("clip", rate, 1,
                                  std::vector<int16_t>(static_cast<size_t>(std::lround(seconds * rate)), 0));
}

/// Runs whole frames until `seconds` have passed; returns how many frames the voice was still playing.
int framesPlaying(NullAudioDevice& device, VoiceId voice, double seconds) {
    int playing = 0;
    const int frames = static_cast<int>(std::lround(seconds / kFrame));
    for (int i = 0; i < frames; ++i) {
        device.update(kFrame);
        // Asked after the update, so the frame that reaches the end is not counted. The loop runs
        // its full time even if the voice stops early, which lets callers use it just to let time
        // pass.
        playing += device.isPlaying(voice) ? 1 : 0;
    }
    return playing;
}

TEST(NullAudioDevice, NewVoiceIsStoppedWithNeutralSettings) {
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    EXPECT_NE(v, 0u);
    const auto& s = device.voice(v);
    EXPECT_EQ(s.clip, nullptr);
    EXPECT_FLOAT_EQ(s.volume, 1.0f);
    EXPECT_FLOAT_EQ(s.pitch, 1.0f);
    EXPECT_FALSE(s.loop);
    EXPECT_FALSE(s.mute);
    EXPECT_FALSE(device.isPlaying(v));
    EXPECT_EQ(device.backendName(), "null");
}

TEST(NullAudioDevice, VolumeAndPitchAreClampedToUsableRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The same input goes to both setters. Volume is held to 0 to 1 and pitch to 0 to 8; NaN and
    // infinity give volume 0 and pitch 1, so infinity is not treated as a very large number.
    struct Case {
        float in;
        float volume;
        float pitch;
    };
    const std::vector<Case> cases = {
        {0.35f, 0.35f, 0.35f}, {-1.0f, 0.0f, 0.0f}, {1.5f, 1.0f, 1.5f},
        {20.0f, 1.0f, 8.0f},   {nan, 0.0f, 1.0f},   {inf, 0.0f, 1.0f},
    };
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    for (const auto& c : cases) {
        device.setVolume(v, c.in);
        device.setPitch(v, c.in);
        EXPECT_FLOAT_EQ(device.voice(v).volume, c.volume) << c.in;
        EXPECT_FLOAT_EQ(device.voice(v).pitch, c.pitch) << c.in;
    }
}

TEST(NullAudioDevice, OneShotStopsAfterItsLengthDividedByPitch) {
    struct Case {
        float pitch;
        double clipSeconds;
        int expectedFrames; // frames after play() during which the voice still reads as playing
    };
    // A 1 s clip lasts 64 frames at pitch 1, 32 at pitch 2 and 128 at pitch 0.5; the frame that reaches
    // the end already reads as stopped.
    const std::vector<Case> cases = {{1.0f, 1.0, 63}, {2.0f, 1.0, 31}, {0.5f, 1.0, 127}, {1.0f, 0.25, 15}};
    for (const auto& c : cases) {
        NullAudioDevice device;
        VoiceId v = device.createVoice();
        device.setClip(v, silentClip(c.clipSeconds));
        device.setPitch(v, c.pitch);
        device.play(v);
        EXPECT_TRUE(device.isPlaying(v));
        // Three seconds are 192 frames, more than the 128 of the slowest case, so each voice
        // reaches its end within the run.
        EXPECT_EQ(framesPlaying(device, v, 3.0), c.expectedFrames) << "pitch " << c.pitch;
        EXPECT_FALSE(device.isPlaying(v));
        EXPECT_DOUBLE_EQ(device.voice(v).positionSeconds, 0.0);
    }
}

TEST(NullAudioDevice, LoopKeepsPlayingAndWrapsItsPosition) {
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    device.setClip(v, silentClip(0.5));
    device.setLoop(v, true);
    device.play(v);
    for (int i = 0; i < 45; ++i) { // 0.703125 s
        device.update(kFrame);
    }
    EXPECT_TRUE(device.isPlaying(v));
    // 45 frames are 0.703125 s; less one pass of 0.5 s, 0.203125 s remain.
    EXPECT_NEAR(device.voice(v).positionSeconds, 0.203125, 1e-9);

    // Turning the loop off lets the current pass finish.
    device.setLoop(v, false);
    // 0.296875 s of the pass are left, which is 19 frames, and the 19th reaches the end.
    EXPECT_EQ(framesPlaying(device, v, 1.0), 18);
}

TEST(NullAudioDevice, MutedVoiceKeepsPlayingAndKeepsItsVolume) {
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    device.setClip(v, silentClip(1.0));
    device.setVolume(v, 0.6f);
    device.play(v);
    device.setMute(v, true);
    EXPECT_EQ(framesPlaying(device, v, 0.5), 32);
    EXPECT_TRUE(device.voice(v).mute);
    EXPECT_FLOAT_EQ(device.voice(v).volume, 0.6f);
    device.setMute(v, false);
    // The muted half second used up 32 of the 64 frames, so 32 are left and the last one reads as
    // stopped. Had muting paused the voice, this would be 63.
    EXPECT_EQ(framesPlaying(device, v, 1.0), 31);
}

TEST(NullAudioDevice, PlayRestartsStopRewindsAndNewClipStops) {
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    device.play(v);
    EXPECT_FALSE(device.isPlaying(v)) << "no clip, nothing to play";

    device.setClip(v, silentClip(1.0));
    device.play(v);
    framesPlaying(device, v, 0.5);
    device.play(v); // from the start again: a full second remains
    EXPECT_DOUBLE_EQ(device.voice(v).positionSeconds, 0.0);
    // Without the rewind half a second would be left and the count would be 31.
    EXPECT_EQ(framesPlaying(device, v, 2.0), 63);

    device.play(v);
    framesPlaying(device, v, 0.25);
    device.stop(v);
    EXPECT_FALSE(device.isPlaying(v));
    EXPECT_DOUBLE_EQ(device.voice(v).positionSeconds, 0.0);
    EXPECT_EQ(framesPlaying(device, v, 0.5), 0);

    device.play(v);
    // Changing the clip of a playing voice stops it; the new clip waits for its own play.
    device.setClip(v, silentClip(2.0));
    EXPECT_FALSE(device.isPlaying(v));
    EXPECT_DOUBLE_EQ(device.voice(v).clip->lengthSeconds(), 2.0);
}

TEST(NullAudioDevice, PitchZeroHoldsTheVoiceInPlace) {
    NullAudioDevice device;
    VoiceId v = device.createVoice();
    device.setClip(v, silentClip(0.1));
    device.play(v);
    device.update(0.05);
    device.setPitch(v, 0.0f);
    // At pitch 0 the position moves by nothing, so all 128 frames count as playing. At pitch 1 the
    // remaining 0.05 s would end in the fourth frame.
    EXPECT_EQ(framesPlaying(device, v, 2.0), 128);
    EXPECT_NEAR(device.voice(v).positionSeconds, 0.05, 1e-9);
}

TEST(NullAudioDevice, StaleAndUnknownVoicesAreHarmless) {
    NullAudioDevice device;
    VoiceId a = device.createVoice();
    device.setClip(a, silentClip(1.0));
    device.play(a);
    device.destroyVoice(a);
    // A second destroy of the same id must do nothing.
    device.destroyVoice(a);
    EXPECT_FALSE(device.hasVoice(a));
    EXPECT_EQ(device.voiceCount(), 0u);
    // A destroyed id, zero, and a number not handed out. Setters on them are ignored, and voice()
    // answers with neutral settings: no clip and volume 1, not the 0.5 just set.
    for (VoiceId id : {a, VoiceId{0}, VoiceId{999}}) {
        device.setClip(id, silentClip(1.0));
        device.setVolume(id, 0.5f);
        device.setPitch(id, 2.0f);
        device.setLoop(id, true);
        device.setMute(id, true);
        device.play(id);
        device.stop(id);
        EXPECT_FALSE(device.isPlaying(id));
        EXPECT_EQ(device.voice(id).clip, nullptr);
        EXPECT_FLOAT_EQ(device.voice(id).volume, 1.0f);
    }
    VoiceId b = device.createVoice();
    EXPECT_NE(b, a) << "ids are not reused, so a stale id never reaches a new voice";
    device.update(-1.0); // a bad frame time does nothing
    device.update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(device.voiceCount(), 1u);
}

TEST(NullAudioDevice, PlayListenerHearsEveryStartedClip) {
    NullAudioDevice device;
    std::vector<std::pair<VoiceId, std::string>> heard;
    // The listener reads the clip's name without checking for null, so it relies on being called
    // for voices that have a clip.
    device.setPlayListener(
        [&](VoiceId v, const eng::VoiceState& s) { heard.emplace_back(v, s.clip->name()); });
    VoiceId v = device.createVoice();
    device.play(v); // no clip: not heard
    device.setClip(v, silentClip(0.1));
    device.play(v);
    // Restarting a playing voice is heard as well, which makes two entries from three calls of
    // play.
    device.play(v);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, v);
    EXPECT_EQ(heard[1].second, "clip");
}

} // namespace
