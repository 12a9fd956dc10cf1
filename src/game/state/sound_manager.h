#pragma once
#include "engine/audio/audio_source.h"
#include "engine/core/registry.h"

namespace game {

/// The game's single owner of music and interface sounds. The first instance survives every scene
/// load; later copies remove themselves. Music and sound switches live in memory only.
class SoundManager : public eng::Component {
public:
    eng::AudioClipPtr mainMenuMusic;
    eng::AudioClipPtr gamePlayMusic;
    eng::AudioClipPtr buttonSound;
    eng::AudioClipPtr CoinsPickSound;
    eng::AudioClipPtr CheckPointSound;
    eng::AudioClipPtr levelCompleteSound;
    eng::AudioClipPtr levelFailSound;
    eng::AudioClipPtr doorOpenSound;
    eng::AudioClipPtr doorCloseSound;
    eng::Ref<eng::AudioSource> musicAudioSource;
    eng::Ref<eng::AudioSource> soundAudioSource;
    float musicVol = 0.6f;
    float soundVol = 0.7f;
    bool isMusicON = true;
    bool isSoundON = true;

    /// The live instance of the running engine, or null.
    static SoundManager* Instance();

    void onCreated() override;
    void onStart() override;
    void onDestroyed() override;

    void PlayMusic(int musicID);
    void PlaySound(int soundID);
    void PlaySoundWithDelay(eng::AudioClipPtr pAudioClip, float delay, float pitch, float vol);
    int ToggleMusicVolum();
    int ToggleSoundVolum();
    bool isSoundOnOff() const { return isSoundON; }
    bool isMusicOnOff() const { return isMusicON; }

    static void describe(eng::TypeBuilder<SoundManager>& t);
};

} // namespace game
