/*
 * Connects sound components to the program's audio device. A component's fields hold the wanted
 * settings; push() makes a voice on the current device when needed and copies the settings to it,
 * and Play() and Stop() then act on that voice. Clip names read from JSON become shared clips
 * through one cache. The device's clock moves on in AudioSystem::render(), in unscaled time.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_clip_cache.h"
#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

void AudioSystem::render(Engine& engine) {
    m_device.update(engine.time().unscaledDeltaTime());
}

namespace {
AudioClipCache& sharedClips() {
    static AudioClipCache cache;
    return cache;
}
} // namespace

bool AudioClipLibrary::exists(const std::string& name) {
    return Assets::find("audio/" + name + ".wav").has_value();
}

AudioClipPtr AudioClipLibrary::get(const std::string& name) {
    return sharedClips().get(name);
}

void FieldCodec<AudioClipPtr>::fromJson(const Json& j, AudioClipPtr& c, LoadContext&) {
    if (j.is_null()) {
        c = nullptr;
        return;
    }
    if (!j.is_string()) {
        throw FieldError("expected the name of an audio clip");
    }
    std::string name = j.get<std::string>();
    // Checked before get(), so an absent file becomes a field error without the cache logging and
    // remembering a failure.
    if (!AudioClipLibrary::exists(name)) {
        throw FieldError("missing audio clip '" + name + "'");
    }
    c = AudioClipLibrary::get(name);
    if (!c) {
        throw FieldError("audio clip '" + name + "' cannot be read");
    }
}

AudioDevice* AudioSource::device() const {
    if (auto* sys = engine().findSystem<AudioSystem>()) {
        return &sys->device();
    }
    return nullptr;
}

void AudioSource::push() {
    AudioDevice* d = device();
    if (!d) {
        return;
    }
    // A voice belongs to the device that made it, so a changed device, or one that no longer knows
    // the voice, gets a new one. The clip is set only in this branch because the device's
    // setClip() stops playback: a volume change would otherwise cut the sound off.
    if (m_voice == 0 || m_voiceDevice != d || !d->hasVoice(m_voice)) {
        m_voice = d->createVoice();
        m_voiceDevice = d;
        d->setClip(m_voice, clip);
    }
    d->setVolume(m_voice, volume);
    d->setPitch(m_voice, pitch);
    d->setLoop(m_voice, loop);
    d->setMute(m_voice, mute);
}

void AudioSource::onEnabled() {
    push();
    // m_playedOnce keeps a later disable and enable from starting the sound again.
    if (playOnAwake && !m_playedOnce) {
        m_playedOnce = true;
        Play();
    }
}

void AudioSource::onDisabled() {
    // The stored pointer is compared with the current device before it is used, so a device that
    // was replaced or is gone is not called.
    if (m_voiceDevice && m_voiceDevice == device()) {
        m_voiceDevice->stop(m_voice);
    }
}

void AudioSource::onDestroyed() {
    if (m_voiceDevice && m_voiceDevice == device()) {
        m_voiceDevice->destroyVoice(m_voice);
    }
    m_voice = 0;
    m_voiceDevice = nullptr;
}

void AudioSource::setClip(AudioClipPtr c) {
    clip = std::move(c);
    // With no voice yet only the field changes; push() hands the clip over when it makes one.
    if (AudioDevice* d = device(); d && m_voice && m_voiceDevice == d) {
        d->setClip(m_voice, clip);
    }
}

void AudioSource::setVolume(float v) {
    volume = v;
    push();
}

void AudioSource::setPitch(float p) {
    pitch = p;
    push();
}

void AudioSource::setLoop(bool l) {
    loop = l;
    push();
}

void AudioSource::setMute(bool m) {
    mute = m;
    push();
}

void AudioSource::Play() {
    push();
    // push() has just tied the voice to the current device, so the owner check that Stop() makes
    // is not needed here.
    if (AudioDevice* d = device(); d && m_voice) {
        d->play(m_voice);
    }
}

void AudioSource::Stop() {
    if (AudioDevice* d = device(); d && m_voice && m_voiceDevice == d) {
        d->stop(m_voice);
    }
}

bool AudioSource::isPlaying() const {
    AudioDevice* d = device();
    return d && m_voice && m_voiceDevice == d && d->isPlaying(m_voice);
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.name("AudioSource").field("clip", &AudioSource::clip).field("volume", &AudioSource::volume);
    t.field("pitch", &AudioSource::pitch).field("loop", &AudioSource::loop).field("mute", &AudioSource::mute);
    t.field("playOnAwake", &AudioSource::playOnAwake)
        .op("Play", &AudioSource::Play)
        .op("Stop", &AudioSource::Stop);
    t.op("isPlaying", &AudioSource::isPlaying);
}

} // namespace eng
