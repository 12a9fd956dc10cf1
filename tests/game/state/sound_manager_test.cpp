/*
 * Tests the sound manager that the start-up scene brings in and that persists through later
 * scenes. The fixture attaches an audio system with a null device, loads that scene, runs a frame
 * and only then asks for the instance. The tests drive the manager's switches and play calls and
 * read the result from its two sources, one for music and one for effects. Volume and mute are
 * separate states throughout, and the last two tests cover which manager survives across scenes
 * and engines.
 */
#include "game/state/sound_manager.h"
#include "game/support/game_fixture.h"

#include "engine/audio/audio_system.h"
#include "engine/vehicle/drivable_vehicle.h"

using game::SoundManager;
using game_test::GameFixture;

namespace {

class SoundManagerTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The engine only gets a pointer to this member. The base TearDown destroys the engine
        // before the fixture's members go, so the pointer stays valid for as long as it is used.
        engine->addSystem(&audio);
        ASSERT_TRUE(scenes->loadSceneNow("StartUp"));
        frames(1);
        sm = SoundManager::Instance();
        ASSERT_NE(sm, nullptr);
    }
    eng::AudioSource* music() { return sm->musicAudioSource.get(); }
    eng::AudioSource* sound() { return sm->soundAudioSource.get(); }

    // Declared before the audio system, which is constructed from it and therefore also destroyed
    // first.
    eng::NullAudioDevice device;
    eng::AudioSystem audio{device};
    SoundManager* sm = nullptr;
};

TEST_F(SoundManagerTest, StartsWithMenuMusicAtItsStartingVolume) {
    EXPECT_TRUE(sm->isMusicON);
    EXPECT_TRUE(sm->isSoundON);
    EXPECT_FLOAT_EQ(sm->musicVol, 0.6f);
    EXPECT_FLOAT_EQ(sm->soundVol, 0.7f);
    EXPECT_EQ(music()->clip, sm->mainMenuMusic);
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_FLOAT_EQ(music()->volume, 0.6f);
    EXPECT_TRUE(sm->gameObject().isPersistent());
}

TEST_F(SoundManagerTest, TogglingBackOnGivesFullVolumeNotTheStartingOne) {
    EXPECT_EQ(sm->ToggleMusicVolum(), 0);
    EXPECT_FLOAT_EQ(music()->volume, 0.0f);
    EXPECT_FALSE(sm->isMusicOnOff());
    EXPECT_EQ(sm->ToggleMusicVolum(), 1);
    // Switching on sets 1.0 and does not bring back the 0.6 from the start; the effects likewise
    // go from 0.7 to 1.0.
    EXPECT_FLOAT_EQ(music()->volume, 1.0f);
    EXPECT_EQ(sm->ToggleSoundVolum(), 0);
    EXPECT_EQ(sm->ToggleSoundVolum(), 1);
    EXPECT_FLOAT_EQ(sm->soundVol, 1.0f);
}

TEST_F(SoundManagerTest, TheBusSoundsAskTheSoundSwitch) {
    EXPECT_TRUE(eng::VehicleSettings::isSoundEnabled());
    sm->ToggleSoundVolum();
    EXPECT_FALSE(eng::VehicleSettings::isSoundEnabled());
    sm->ToggleSoundVolum();
    EXPECT_TRUE(eng::VehicleSettings::isSoundEnabled());
}

TEST_F(SoundManagerTest, WithSoundOffEffectsStillStartButAtVolumeZero) {
    sm->ToggleSoundVolum();
    // A switched-off sound still selects its clip and plays; only the volume keeps it silent.
    sm->PlaySound(5);
    frames(1);
    EXPECT_EQ(sound()->clip, sm->CoinsPickSound);
    EXPECT_TRUE(sound()->isPlaying());
    EXPECT_FLOAT_EQ(sound()->volume, 0.0f);
}

TEST_F(SoundManagerTest, LevelEndSoundsMuteTheMusicUntilTheNextMusicStarts) {
    for (int id : {1, 2}) {
        sm->PlayMusic(1);
        ASSERT_FALSE(music()->mute);
        sm->PlaySound(id);
        EXPECT_TRUE(music()->mute) << id;
        // Off and on again: the volume goes to 0 and back to 1 while the mute flag stays as
        // PlaySound left it.
        sm->ToggleMusicVolum();
        sm->ToggleMusicVolum();
        EXPECT_FLOAT_EQ(music()->volume, 1.0f);
        EXPECT_TRUE(music()->mute) << "switching music back on restores the volume, not the mute";
        // Starting music is what lifts the mute, and it leaves the source unmuted for the next
        // pass and for the check after the loop.
        sm->PlayMusic(0);
        EXPECT_FALSE(music()->mute);
        EXPECT_EQ(music()->clip, sm->mainMenuMusic);
    }
    sm->PlaySound(3);
    EXPECT_FALSE(music()->mute) << "other sounds leave the music alone";
}

TEST_F(SoundManagerTest, EachEffectReplacesThePreviousOneOnTheSingleSource) {
    // All three requests fall in the same frame, so only the clip of the last is left on the
    // source.
    sm->PlaySound(0);
    sm->PlaySound(6);
    sm->PlaySound(4);
    frames(1);
    EXPECT_EQ(sound()->clip, sm->doorCloseSound) << "the last request wins";
    EXPECT_TRUE(sound()->isPlaying());
}

TEST_F(SoundManagerTest, UnknownIdentifiersDoNothingOrJustReplayTheMusic) {
    sm->PlaySound(7);
    sm->PlaySound(-1);
    frames(1);
    EXPECT_FALSE(sound()->isPlaying());
    sm->PlayMusic(1);
    // Identifier 1 has already chosen the game play clip, and 9 leaves that choice untouched.
    sm->PlayMusic(9);
    EXPECT_EQ(music()->clip, sm->gamePlayMusic) << "another id only plays the music source as it is";
}

TEST_F(SoundManagerTest, ASecondManagerInALaterSceneLeavesTheFirstInCharge) {
    // Marks the first manager: one newly made would have its sound on, so the flag read later
    // shows which one is in charge.
    sm->ToggleSoundVolum();
    eng::ObjectRef first(&sm->gameObject());
    ASSERT_TRUE(scenes->loadSceneNow("MainMenu")); // holds another sound manager
    frames(2);
    EXPECT_EQ(SoundManager::Instance(), sm);
    EXPECT_TRUE(first);
    EXPECT_FALSE(SoundManager::Instance()->isSoundON) << "its switches are kept";
    int managers = 0;
    // Counts over all objects, so a second manager left in the scene without being the instance
    // would be found as well.
    engine->forEachObject([&](eng::GameObject& o) { managers += o.getComponent<SoundManager>() ? 1 : 0; });
    EXPECT_EQ(managers, 1);
}

TEST_F(SoundManagerTest, EachEngineKeepsItsOwnSurvivingInstance) {
    {
        eng::Engine later(game_test::gameRegistry(), 3);
        eng::SceneManager laterScenes(later);
        eng::LoadError err;
        ASSERT_TRUE(laterScenes.loadBuildTable(&err)) << err.text();
        // Once this engine has run a frame, Instance answers for it and no longer for the
        // fixture's engine, which is still alive.
        later.runFrame(kFrame);
        EXPECT_EQ(SoundManager::Instance(), nullptr) << "the first engine's manager is not this one's";
        ASSERT_TRUE(laterScenes.loadSceneNow("StartUp"));
        later.runFrame(kFrame);
        SoundManager* own = SoundManager::Instance();
        ASSERT_NE(own, nullptr) << "its first manager survives instead of removing itself";
        EXPECT_NE(own, sm);
        EXPECT_EQ(&own->engine(), &later);
        // Its scene objects are removed while the engine and its scene manager still exist; both
        // end with this block.
        later.unloadSceneObjects();
    }
    // A frame of the first engine makes Instance answer for it again, with the manager it had
    // before.
    frames(1);
    EXPECT_EQ(SoundManager::Instance(), sm);
}

} // namespace
