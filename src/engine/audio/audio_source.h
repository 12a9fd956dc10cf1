#pragma once
#include "engine/audio/audio_device.h"
#include "engine/core/registry.h"

#include <string>

namespace eng {

/// A sound source on an object: one clip at a time, with volume, pitch, loop and mute. It plays
/// through the program's AudioSystem; without one (some tests) it only keeps its settings.
class AudioSource : public Component {
public:
    AudioClipPtr clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;

    void onEnabled() override;
    void onDisabled() override;
    void onDestroyed() override;

    void setClip(AudioClipPtr c);
    void setVolume(float v);
    void setPitch(float p);
    void setLoop(bool l);
    void setMute(bool m);
    void Play();
    void Stop();
    bool isPlaying() const;
    std::string clipName() const { return clip ? clip->name() : std::string(); }

    static void describe(TypeBuilder<AudioSource>& t);

private:
    AudioDevice* device() const;
    void push();
    VoiceId m_voice = 0;
    AudioDevice* m_voiceDevice = nullptr;
    bool m_playedOnce = false;
};

/// Field values of type clip are clip names: files "audio/NAME.wav" among the assets.
template <>
struct FieldCodec<AudioClipPtr> {
    static Json toJson(const AudioClipPtr& c) { return c ? Json(c->name()) : Json(); }
    static void fromJson(const Json& j, AudioClipPtr& c, LoadContext&);
};

/// The program's shared clips by name (one AudioClipCache for every scene file and component).
class AudioClipLibrary {
public:
    /// The clip "audio/NAME.wav" from the assets or the generated files; nullptr (logged) if absent.
    static AudioClipPtr get(const std::string& name);
    static bool exists(const std::string& name);
};

} // namespace eng
