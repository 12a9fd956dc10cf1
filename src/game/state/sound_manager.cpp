/*
 * Plays music and effects through two audio sources and keeps one manager alive per engine.
 * onCreated decides which instance survives, and Instance hands that one out to the rest of the
 * game. Music starts directly in PlayMusic, while effects go from PlaySound through
 * PlaySoundWithDelay into the playLater routine. The volumes and the on/off flags are shared
 * state: the toggles change them together, and later plays read the volumes.
 */
#include "game/state/sound_manager.h"

#include "engine/core/engine.h"
#include "engine/vehicle/drivable_vehicle.h"

namespace game {

namespace {
// The surviving instance, kept per engine so that no handle outlives the engine it belongs to.
struct LiveSoundManager {
    eng::Ref<SoundManager> instance;
};

eng::Routine playLater(SoundManager* self, eng::AudioClipPtr clip, float delay, float pitch, float vol) {
    co_await eng::wait(delay);
    // The source is looked up after the wait, so one that went away during the delay is skipped.
    if (eng::AudioSource* source = self->soundAudioSource.get()) {
        // One effect at a time: a new effect replaces the one that is playing.
        source->setClip(clip);
        source->setPitch(pitch);
        source->setVolume(vol);
        source->Play();
    }
}
} // namespace

// Null when no engine is running or no manager has registered, so callers have to check.
SoundManager* SoundManager::Instance() {
    eng::Engine* e = eng::Engine::current();
    return e ? e->local<LiveSoundManager>().instance.get() : nullptr;
}

// The first instance takes the engine's slot and is marked persistent. A later one finds the slot
// taken and destroys its whole game object, not just this component.
void SoundManager::onCreated() {
    eng::Ref<SoundManager>& live = engine().local<LiveSoundManager>().instance;
    SoundManager* current = live.get();
    if (!current) {
        live = eng::Ref<SoundManager>(this);
        engine().markPersistent(&gameObject());
        // The bus's own sounds (engine, brakes, reverse beep, ...) follow the sound switch.
        eng::VehicleSettings::soundEnabled = [] {
            // The instance is looked up on each call, so the callback holds no pointer to a
            // manager that may be gone. Without a manager the sounds count as on.
            SoundManager* sm = SoundManager::Instance();
            return !sm || sm->isSoundOnOff();
        };
    } else if (current != this) {
        engine().destroy(&gameObject());
    }
}

// Replaces whatever the four fields held before the start. The volume has to be set before
// PlayMusic, which applies it to the source.
void SoundManager::onStart() {
    musicVol = 0.6f;
    soundVol = 0.7f;
    isMusicON = true;
    isSoundON = true;
    PlayMusic(0);
}

void SoundManager::onDestroyed() {
    eng::Ref<SoundManager>& live = engine().local<LiveSoundManager>().instance;
    // Only the registered instance clears the slot; a duplicate being destroyed must not
    // unregister the survivor.
    if (live.get() == this) {
        live = eng::Ref<SoundManager>();
    }
}

void SoundManager::PlayMusic(int musicID) {
    eng::AudioSource* source = musicAudioSource.get();
    if (!source) {
        return;
    }
    // 0 selects the menu music and 1 the gameplay music. Both lift the mute that PlaySound sets at
    // the end of a level. Any other ID plays the clip the source already holds and leaves its mute
    // and volume as they are.
    if (musicID == 0 || musicID == 1) {
        source->setClip(musicID == 0 ? mainMenuMusic : gamePlayMusic);
        source->setMute(false);
        source->setVolume(musicVol);
    }
    source->Play();
}

void SoundManager::PlaySound(int soundID) {
    eng::AudioClipPtr clip;
    switch (soundID) {
    case 0:
        clip = buttonSound;
        break;
    case 1:
        clip = levelFailSound;
        break;
    case 2:
        clip = levelCompleteSound;
        break;
    case 3:
        clip = doorOpenSound;
        break;
    case 4:
        clip = doorCloseSound;
        break;
    case 5:
        clip = CoinsPickSound;
        break;
    case 6:
        clip = CheckPointSound;
        break;
    default:
        // An unknown ID leaves before the music is muted or an effect is started.
        return;
    }
    // The level-fail and level-complete sounds silence the music, which stays muted until
    // PlayMusic is called with 0 or 1.
    if (soundID == 1 || soundID == 2) {
        if (eng::AudioSource* music = musicAudioSource.get()) {
            music->setMute(true);
        }
    }
    // With the sound switched off soundVol is 0, so the effect still plays, but at volume 0.
    PlaySoundWithDelay(clip, 0, 1, soundVol);
}

void SoundManager::PlaySoundWithDelay(eng::AudioClipPtr pAudioClip, float delay, float pitch, float vol) {
    startRoutine(playLater(this, std::move(pAudioClip), delay, pitch, vol));
}

// The volume, not the flag, decides the direction. From the initial 0.6 the first call gives 0 and
// returns 0; the second gives 1, not 0.6, and returns 1. The music keeps playing at volume 0, and
// the state changes even without a source.
int SoundManager::ToggleMusicVolum() {
    eng::AudioSource* source = musicAudioSource.get();
    if (musicVol > 0) {
        musicVol = 0;
        isMusicON = false;
    } else {
        musicVol = 1;
        isMusicON = true;
    }
    if (source) {
        source->setVolume(musicVol);
    }
    return isMusicON ? 1 : 0;
}

// Works like the music toggle, starting from 0.7. isSoundON also controls the bus's own sounds,
// through the callback set in onCreated.
int SoundManager::ToggleSoundVolum() {
    eng::AudioSource* source = soundAudioSource.get();
    if (soundVol > 0) {
        soundVol = 0;
        isSoundON = false;
    } else {
        soundVol = 1;
        isSoundON = true;
    }
    if (source) {
        source->setVolume(soundVol);
    }
    return isSoundON ? 1 : 0;
}

void SoundManager::describe(eng::TypeBuilder<SoundManager>& t) {
    t.name("SoundManager");
    t.field("mainMenuMusic", &SoundManager::mainMenuMusic)
        .field("gamePlayMusic", &SoundManager::gamePlayMusic);
    t.field("buttonSound", &SoundManager::buttonSound).field("CoinsPickSound", &SoundManager::CoinsPickSound);
    t.field("CheckPointSound", &SoundManager::CheckPointSound);
    t.field("levelCompleteSound", &SoundManager::levelCompleteSound);
    t.field("levelFailSound", &SoundManager::levelFailSound)
        .field("doorOpenSound", &SoundManager::doorOpenSound);
    t.field("doorCloseSound", &SoundManager::doorCloseSound);
    t.field("musicAudioSource", &SoundManager::musicAudioSource);
    t.field("soundAudioSource", &SoundManager::soundAudioSource);
    t.field("musicVol", &SoundManager::musicVol).field("soundVol", &SoundManager::soundVol);
    t.field("isMusicON", &SoundManager::isMusicON).field("isSoundON", &SoundManager::isSoundON);
    t.op("PlayMusic", &SoundManager::PlayMusic).op("PlaySound", &SoundManager::PlaySound);
    t.op("ToggleMusicVolum", &SoundManager::ToggleMusicVolum)
        .op("ToggleSoundVolum", &SoundManager::ToggleSoundVolum);
    t.op("isSoundOnOff", &SoundManager::isSoundOnOff).op("isMusicOnOff", &SoundManager::isMusicOnOff);
}

} // namespace game
