/*
 * Exercises gesound::SimpleAudioEngine end to end on the host audio layer, reading source states
 * back through OpenAL::getSourcei. SetUp writes a temporary bundle that holds an effect under se/
 * and a 30-second music file, points the bundle folder there and rebuilds the file service so it
 * finds them. Tests cover volume clamping, effect loading and source ids, failed loads, preload
 * and unload, mute, and music control. TearDown ends the engine, clears the bundle folder and
 * drops the file service again, so that no test sees another test's files.
 */
#include "audio/AudioFixtures.h"
#include "audio/SimpleAudioEngine.h"
#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSSoundEngine.h"
#include "audio/ios/SimpleAudioEngine.h"
#include "platform/FileUtils.h"
#include "platform/host/Folders.h"
#include "platform/host/OpenAL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SimpleAudioEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = ge::test::makeTempDir("simple");
        ge::host::Folders::setBundleDirectory(dir.string());
        // The file service finds names in the bundle as it is when the service is made.
        ge::FileUtils::destroyInstance();
        std::filesystem::create_directories(dir / "se");
        // The default WavSpec gives mono 16-bit audio at 8000 Hz with 800 frames, so the data
        // chunk is 1600 bytes.
        effect = ge::test::writeWav(dir / "se" / "jump.wav", {}).string();
        // 30 seconds at 8000 Hz is 240000 frames, long enough that the music never ends during a
        // test.
        music = ge::test::writeMusicWav(dir / "bgm.wav", 30).string();
        audio = gesound::SimpleAudioEngine::getInstance();
        ASSERT_NE(audio, nullptr);
    }
    void TearDown() override {
        ge::SimpleAudioEngine::end();
        ge::host::Folders::setBundleDirectory("");
        ge::FileUtils::destroyInstance();
    }

    bool playing(unsigned int id) {
        // The ids returned by playEffect are passed straight to OpenAL as source names, so their
        // playing state can be queried directly.
        return ge::host::OpenAL::getSourcei(id, ge::host::OpenAL::kSourceState) == ge::host::OpenAL::kPlaying;
    }

    std::filesystem::path dir;
    std::string effect, music;
    gesound::SimpleAudioEngine* audio = nullptr;
};

TEST_F(SimpleAudioEngineTest, VolumesAreClampedToTheUnitRange) {
    struct Row {
        float given, kept;
    };
    // Out-of-range values are clamped to 0 or 1, and NaN becomes 1. The effects volume also drives
    // the OpenAL listener gain, which is checked as well.
    for (Row row : {Row{1.5f, 1.0f}, Row{-0.5f, 0.0f}, Row{0.25f, 0.25f}, Row{NAN, 1.0f}}) {
        audio->setEffectsVolume(row.given);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), row.kept) << row.given;
        EXPECT_FLOAT_EQ(ge::host::OpenAL::listenerGain(), row.kept) << row.given;
        audio->setBackgroundMusicVolume(row.given);
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), row.kept) << row.given;
    }
}

TEST_F(SimpleAudioEngineTest, EffectsLoadOnceAndTakeConsecutiveSources) {
    unsigned int first = audio->playEffect(effect.c_str(), true);
    // The same file, given by bundle-relative name instead of full path, must reuse the loaded
    // buffer and take the next source.
    unsigned int second = audio->playEffect("se/jump.wav", true);
    EXPECT_NE(first, ge::GS_SOUND_REFUSED);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(playing(first));
    EXPECT_TRUE(ge::GSAudioManager::sharedManager()->soundEngine()->validateBufferId(0));
    // Only buffer 0 exists after the two plays.
    EXPECT_FALSE(ge::GSAudioManager::sharedManager()->soundEngine()->validateBufferId(1))
        << "both names of the file share one sound id";

    audio->pauseEffect(first);
    EXPECT_FALSE(playing(first));
    audio->resumeEffect(first);
    EXPECT_TRUE(playing(first));
    audio->stopEffect(first);
    EXPECT_FALSE(playing(first));
    // Stopping one effect leaves the other playing; the All calls then act on every effect.
    EXPECT_TRUE(playing(second));
    audio->pauseAllEffects();
    EXPECT_FALSE(playing(second));
    audio->resumeAllEffects();
    EXPECT_TRUE(playing(second));
    audio->stopAllEffects();
    EXPECT_FALSE(playing(second));
}

TEST_F(SimpleAudioEngineTest, MissingOrBrokenEffectIsRefusedEveryTime) {
    EXPECT_EQ(audio->playEffect("se/missing.wav"), ge::GS_SOUND_REFUSED);
    std::ofstream(dir / "se" / "broken.wav") << "RIFF but no more";
    // A file that begins with "RIFF" but has nothing after it is refused in the same way as a
    // missing one.
    EXPECT_EQ(audio->playEffect("se/broken.wav"), ge::GS_SOUND_REFUSED);
    // A failed load is not remembered: once the file is there, it plays.
    ge::test::writeWav(dir / "se" / "missing.wav", {});
    EXPECT_NE(audio->playEffect("se/missing.wav"), ge::GS_SOUND_REFUSED);
}

TEST_F(SimpleAudioEngineTest, PreloadAndUnloadEffects) {
    // preload fills buffer 0 without starting any source.
    audio->preloadEffect("se/jump.wav");
    auto* engine = ge::GSAudioManager::sharedManager()->soundEngine();
    EXPECT_TRUE(engine->validateBufferId(0));
    unsigned int id = audio->playEffect("se/jump.wav", true);
    audio->unloadEffect("se/jump.wav");
    EXPECT_FALSE(engine->validateBufferId(0));
    EXPECT_FALSE(playing(id)) << "unloading stops the sources that play it";
}

TEST_F(SimpleAudioEngineTest, MuteAndUnmuteReachMusicAndEffects) {
    audio->setEffectsVolume(0.6f);
    audio->playBackgroundMusic("bgm.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    auto* platform = ge::SimpleAudioEngine::sharedEngine();
    platform->setMute(true);
    EXPECT_FLOAT_EQ(ge::host::OpenAL::listenerGain(), 0.0f);
    // Mute sets the listener gain to 0 but keeps the stored effects volume. A volume set while
    // muted, 0.2 below, is what unmute restores.
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.6f);
    audio->setEffectsVolume(0.2f);
    audio->playBackgroundMusic("bgm.wav", true);
    // playBackgroundMusic does not start music while muted.
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    platform->setMute(false);
    EXPECT_FLOAT_EQ(ge::host::OpenAL::listenerGain(), 0.2f);
    audio->playBackgroundMusic("bgm.wav", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, MusicPausesResumesAndStops) {
    // Music is allowed by default, before any mode is set.
    EXPECT_TRUE(audio->willPlayBackgroundMusic());
    audio->preloadBackgroundMusic("bgm.wav");
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("bgm.wav", false);
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Both values of releaseData behave alike here: after a stop, resume does nothing and only
    // rewind starts the music again.
    for (bool releaseData : {false, true}) {
        audio->stopBackgroundMusic(releaseData);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        audio->resumeBackgroundMusic();
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        audio->rewindBackgroundMusic();
        EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    }
}

}  // namespace
