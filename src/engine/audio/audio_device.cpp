/*
 * Keeps the shared state of the voices and tells the back end of changes through hooks. A setter
 * finds the voice, stores the checked value and then calls its hook, so the hook reads the new
 * state. Time enters through update(), which passes a cleaned step to onUpdate(); a back end can
 * move its voices with advanceClocks().
 */
#include "engine/audio/audio_device.h"

#include <algorithm>
#include <cmath>

namespace eng {

VoiceId AudioDevice::createVoice() {
    VoiceId id = m_nextId++;
    m_voices.emplace(id, VoiceState{});
    onCreate(id);
    return id;
}

void AudioDevice::destroyVoice(VoiceId voice) {
    auto it = m_voices.find(voice);
    if (it == m_voices.end()) {
        return;
    }
    // The hook runs before the erase, so the voice's state can still be found in voices() during
    // it.
    onDestroy(voice);
    m_voices.erase(it);
}

VoiceState* AudioDevice::find(VoiceId voice) {
    auto it = m_voices.find(voice);
    return it == m_voices.end() ? nullptr : &it->second;
}

void AudioDevice::setClip(VoiceId voice, AudioClipPtr clip) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    if (v->playing) {
        onStop(voice);
    }
    v->playing = false;
    v->positionSeconds = 0.0;
    v->clip = std::move(clip);
    onClip(voice, *v);
}

void AudioDevice::setVolume(VoiceId voice, float volume) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    // Finiteness is tested first because std::clamp returns NaN unchanged. Infinity also becomes
    // 0, not full volume.
    v->volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    onGain(voice, *v);
}

void AudioDevice::setPitch(VoiceId voice, float pitch) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    v->pitch = std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 8.0f) : 1.0f;
    onPitch(voice, *v);
}

void AudioDevice::setLoop(VoiceId voice, bool loop) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    v->loop = loop;
    onLoop(voice, *v);
}

void AudioDevice::setMute(VoiceId voice, bool mute) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    v->mute = mute;
    onGain(voice, *v);
}

void AudioDevice::play(VoiceId voice) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    v->positionSeconds = 0.0;
    if (!v->clip) {
        if (v->playing) {
            onStop(voice);
        }
        v->playing = false;
        return;
    }
    v->playing = true;
    // This also runs for a voice that is already playing, with no onStop() before it, so a back
    // end must handle a restart here.
    onPlay(voice, *v);
    if (m_playListener) {
        m_playListener(voice, *v);
    }
}

void AudioDevice::stop(VoiceId voice) {
    VoiceState* v = find(voice);
    if (!v) {
        return;
    }
    v->playing = false;
    v->positionSeconds = 0.0;
    onStop(voice);
}

bool AudioDevice::isPlaying(VoiceId voice) const {
    auto it = m_voices.find(voice);
    return it != m_voices.end() && it->second.playing;
}

// For a known voice the reference points into the map: it shows later changes and dangles once the
// voice is destroyed.
const VoiceState& AudioDevice::voice(VoiceId voice) const {
    static const VoiceState kNone{};
    auto it = m_voices.find(voice);
    return it == m_voices.end() ? kNone : it->second;
}

void AudioDevice::update(double dtSeconds) {
    if (!std::isfinite(dtSeconds) || dtSeconds < 0.0) {
        dtSeconds = 0.0;
    }
    onUpdate(dtSeconds);
}

void AudioDevice::advanceClocks(double dtSeconds) {
    for (auto& [id, v] : m_voices) {
        advanceClock(v, dtSeconds);
    }
}

void AudioDevice::advanceClock(VoiceState& v, double dtSeconds) {
    if (!v.playing || !v.clip) {
        return;
    }
    const double length = v.clip->lengthSeconds();
    v.positionSeconds += dtSeconds * v.pitch;
    if (v.positionSeconds < length) {
        return;
    }
    // A 2 s clip at 1.5 s, moved 0.25 s at pitch 4, reaches 2.5 and wraps to 0.5; fmod also covers
    // steps longer than the clip. A clip of length 0 stops even when looping, since fmod by 0
    // gives NaN.
    if (v.loop && length > 0.0) {
        v.positionSeconds = std::fmod(v.positionSeconds, length);
    } else {
        v.playing = false;
        v.positionSeconds = 0.0;
    }
}

} // namespace eng
