#pragma once
#include "engine/audio/audio_clip.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace eng {

/// Identifies a voice of an AudioDevice; 0 is never a valid voice.
using VoiceId = uint32_t;

/// The state of one voice as the game set it. Both back ends keep exactly this state, so a headless run
/// reports what a windowed one would play.
struct VoiceState {
    AudioClipPtr clip;
    float volume = 1.0f; ///< 0..1
    float pitch = 1.0f;  ///< playback rate; 1 is the clip's own speed
    bool loop = false;
    bool mute = false; ///< a muted voice keeps playing (and keeps time) silently
    bool playing = false;
    double positionSeconds = 0.0; ///< playback position within the clip
};

/// Plays clips through voices, one clip per voice at a time (a sound source component owns one voice).
/// All calls come from the main thread. Calls on an unknown or destroyed voice do nothing and read as a
/// default, stopped voice, so a stale id can never crash the game.
class AudioDevice {
public:
    /// Called for every play() that starts a clip, with the voice and its clip (automation prints these).
    using PlayListener = std::function<void(VoiceId, const VoiceState&)>;

    virtual ~AudioDevice() = default;
    AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// A short name of the back end for logs ("null", "openal").
    virtual std::string_view backendName() const = 0;

    /// Makes a stopped voice with no clip, full volume, pitch 1, no loop, not muted.
    VoiceId createVoice();
    /// Stops and frees the voice; its id is not reused.
    void destroyVoice(VoiceId voice);
    bool hasVoice(VoiceId voice) const { return m_voices.count(voice) != 0; }
    size_t voiceCount() const { return m_voices.size(); }

    /// Puts a clip on the voice (nullptr clears it). A playing voice stops: the new clip starts with play().
    void setClip(VoiceId voice, AudioClipPtr clip);
    /// Volume, clamped to 0..1 (a non-finite value reads as 0).
    void setVolume(VoiceId voice, float volume);
    /// Playback rate, clamped to 0..8; 0 holds the voice in place (a non-finite value reads as 1).
    void setPitch(VoiceId voice, float pitch);
    void setLoop(VoiceId voice, bool loop);
    void setMute(VoiceId voice, bool mute);
    /// Plays the voice's clip from its start (restarting it when it already plays). Without a clip the
    /// voice stays stopped.
    void play(VoiceId voice);
    /// Stops the voice and rewinds it to the start.
    void stop(VoiceId voice);

    bool isPlaying(VoiceId voice) const;
    /// The voice's state; a default, stopped state for an unknown voice.
    const VoiceState& voice(VoiceId voice) const;

    /// Advances the device by one frame of `dtSeconds` (unscaled time): voices that finished their clip
    /// stop being playing, and the back end does its housekeeping. Call once per frame.
    void update(double dtSeconds);

    void setPlayListener(PlayListener listener) { m_playListener = std::move(listener); }

protected:
    /// Back-end hooks, called after the shared state changed. The state passed is the new one.
    virtual void onCreate(VoiceId voice) = 0;
    virtual void onDestroy(VoiceId voice) = 0;
    virtual void onClip(VoiceId voice, const VoiceState& state) = 0;
    virtual void onGain(VoiceId voice, const VoiceState& state) = 0;
    virtual void onPitch(VoiceId voice, const VoiceState& state) = 0;
    virtual void onLoop(VoiceId voice, const VoiceState& state) = 0;
    virtual void onPlay(VoiceId voice, const VoiceState& state) = 0;
    virtual void onStop(VoiceId voice) = 0;
    /// Per-frame work of the back end: it updates `playing` and `positionSeconds` of every voice.
    virtual void onUpdate(double dtSeconds) = 0;

    /// Moves every playing voice on by `dtSeconds` × pitch, wrapping loops and stopping voices that ran
    /// past the end of their clip. The null back end keeps time with this alone.
    void advanceClocks(double dtSeconds);
    /// The same for one voice.
    static void advanceClock(VoiceState& state, double dtSeconds);
    std::unordered_map<VoiceId, VoiceState>& voices() { return m_voices; }

private:
    VoiceState* find(VoiceId voice);

    std::unordered_map<VoiceId, VoiceState> m_voices;
    VoiceId m_nextId = 1;
    PlayListener m_playListener;
};

/// A device that makes no sound but keeps every voice's state and timing: a non-looping voice stops
/// playing once update() has run for the clip's length divided by its pitch. Used in tests, headless
/// runs and whenever no sound device opens.
class NullAudioDevice final : public AudioDevice {
public:
    std::string_view backendName() const override { return "null"; }

protected:
    void onCreate(VoiceId) override {}
    void onDestroy(VoiceId) override {}
    void onClip(VoiceId, const VoiceState&) override {}
    void onGain(VoiceId, const VoiceState&) override {}
    void onPitch(VoiceId, const VoiceState&) override {}
    void onLoop(VoiceId, const VoiceState&) override {}
    void onPlay(VoiceId, const VoiceState&) override {}
    void onStop(VoiceId) override {}
    void onUpdate(double dtSeconds) override { advanceClocks(dtSeconds); }
};

} // namespace eng
