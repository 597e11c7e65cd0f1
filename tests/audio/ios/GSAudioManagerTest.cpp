/*
 * Tests GSAudioManager, its sound engine, its background music source and GSBufferManager on the
 * host audio layer. That layer lets a test set whether other audio is playing, start and end
 * interruptions, and make session activations fail. Music plays in real time, so positions and
 * endings are polled with eventually, which gives up after ten seconds. SetUp clears the
 * other-audio flag, writes two 30-second music files and gets the shared manager. TearDown ends
 * the manager and clears the flag again, so every test starts from a fresh manager.
 */
#include "app/Director.h"
#include "audio/AudioFixtures.h"
#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSBufferManager.h"
#include "audio/ios/GSSoundEngine.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Scheduler.h"
#include "platform/host/AudioSession.h"
#include "platform/host/MusicPlayer.h"
#include "platform/host/OpenAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using ge::GSAudioManager;
using ge::host::AudioSession;
using namespace std::chrono_literals;

// The condition is polled every 5 ms; false is returned only once the 10-second deadline has
// passed with the condition still false.
bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class GSAudioManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        AudioSession::shared().setOtherAudioPlaying(false);
        dir = ge::test::makeTempDir("manager");
        musicA = ge::test::writeMusicWav(dir / "a.wav", 30).string();
        musicB = ge::test::writeMusicWav(dir / "b.wav", 30).string();
        manager = GSAudioManager::sharedManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        GSAudioManager::end();
        AudioSession::shared().setOtherAudioPlaying(false);
    }

    // These helpers reach through the music player, which is null when a file could not be opened,
    // so they suit only tests with a loaded file.
    double musicTime() { return manager->backgroundMusic()->audioSourcePlayer()->currentTime(); }
    float playerVolume() { return manager->backgroundMusic()->audioSourcePlayer()->volume(); }

    std::filesystem::path dir;
    std::string musicA, musicB;
    GSAudioManager* manager = nullptr;
};

TEST_F(GSAudioManagerTest, ModeChoosesCategoryAndWhetherMusicPlays) {
    struct Row {
        int mode;
        bool otherAudio;
        const char* category;
        bool music;
    };
    // Mode 1 keeps music even with other audio playing, while mode 2 gives way to it. Mode 7, not
    // a listed mode, acts like mode 0: ambient and no music.
    for (Row row :
         {Row{0, false, AudioSession::kCategoryAmbient, false}, Row{1, true, AudioSession::kCategorySoloAmbient, true},
          Row{2, false, AudioSession::kCategorySoloAmbient, true}, Row{2, true, AudioSession::kCategoryAmbient, false},
          Row{7, true, AudioSession::kCategoryAmbient, false}, Row{3, true, AudioSession::kCategoryPlayback, true},
          Row{4, false, AudioSession::kCategoryPlayAndRecord, true}}) {
        AudioSession::shared().setOtherAudioPlaying(row.otherAudio);
        manager->setMode(row.mode);
        EXPECT_EQ(manager->audioSessionCategory(), row.category) << row.mode;
        EXPECT_EQ(AudioSession::shared().category(), row.category) << row.mode;
        EXPECT_EQ(manager->willPlayBackgroundMusic(), row.music) << row.mode;
    }
}

TEST_F(GSAudioManagerTest, PauseThenResumeContinuesAndStopThenResumeDoesNothing) {
    manager->playBackgroundMusic(musicA, true);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    // Waiting until the position passes 0.05 seconds gives pause a non-zero position to compare
    // against.
    ASSERT_TRUE(eventually([&] { return musicTime() > 0.05; }));
    manager->pauseBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    double pausedAt = musicTime();
    manager->resumeBackgroundMusic();
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    EXPECT_GE(musicTime(), pausedAt) << "resume continues, it does not start over";

    manager->stopBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->resumeBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());

    manager->rewindBackgroundMusic();
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

TEST_F(GSAudioManagerTest, PlayingTheLoadedFileAgainStartsItOver) {
    manager->playBackgroundMusic(musicA, true);
    // Waiting past one second lets the test tell a restart, below 1.0, from carrying on.
    ASSERT_TRUE(eventually([&] { return musicTime() > 1.0; }));
    manager->playBackgroundMusic(musicA, true);
    manager->pauseBackgroundMusic();
    EXPECT_LT(musicTime(), 1.0);
    manager->preloadBackgroundMusic(musicA);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying()) << "preloading the loaded file plays it from the start";
}

TEST_F(GSAudioManagerTest, WhileMutedMusicDoesNotStartAndStaysSilent) {
    manager->playBackgroundMusic(musicA, true);
    // The 0.7 set here is the volume that unmute must bring back later.
    manager->backgroundMusic()->setVolume(0.7f);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    manager->setMute(true);
    EXPECT_FLOAT_EQ(playerVolume(), 0.0f);

    // Loading the same file again neither starts it nor undoes the mute.
    manager->playBackgroundMusic(musicA, true);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(playerVolume(), 0.0f);
    manager->preloadBackgroundMusic(musicA);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(playerVolume(), 0.0f);

    manager->resumeBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());

    // Another file is loaded, silent and not playing.
    manager->playBackgroundMusic(musicB, false);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(playerVolume(), 0.0f);

    manager->setMute(false);
    // The volume remembered from before the mute comes back, even though another file was loaded
    // in between.
    EXPECT_FLOAT_EQ(playerVolume(), 0.7f);
    manager->playBackgroundMusic(musicB, false);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

TEST_F(GSAudioManagerTest, WithoutMusicAllowedReloadingDoesNotStartIt) {
    // In FX-only mode music never starts, and the player volume stays at its default of 1.
    manager->setMode(ge::kAMM_FxOnly);
    manager->playBackgroundMusic(musicA, true);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->playBackgroundMusic(musicA, true);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->preloadBackgroundMusic(musicA);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(playerVolume(), 1.0f);
}

TEST_F(GSAudioManagerTest, OtherAudioAtStartKeepsMusicOffButEffectsPlay) {
    // The manager is rebuilt so it starts up while other audio is already playing.
    GSAudioManager::end();
    AudioSession::shared().setOtherAudioPlaying(true);
    manager = GSAudioManager::sharedManager();
    EXPECT_FALSE(manager->willPlayBackgroundMusic());
    manager->playBackgroundMusic(musicA, true);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(manager->backgroundMusic()->state(), ge::GSLongAudioSource::kStateLoaded);

    int16_t samples[400] = {};
    auto* engine = manager->soundEngine();
    // 400 silent 16-bit mono samples make 800 bytes at 8000 Hz, loaded into buffer 0.
    ASSERT_TRUE(engine->loadBufferFromData(0, samples, ge::host::OpenAL::kFormatMono16, sizeof samples, 8000));
    uint32_t id = engine->playSound(0, 0, 1, 0, 1, false);
    EXPECT_NE(id, ge::GS_SOUND_REFUSED);
    EXPECT_NE(id, ge::GS_SOUND_NO_SOURCE);
}

TEST_F(GSAudioManagerTest, TellsTheListenerWhenTheMusicEnds) {
    // 0.1 seconds at 8000 Hz is 800 frames, so the music ends within a fraction of a second.
    auto shortMusic = ge::test::writeMusicWav(dir / "short.wav", 0.1).string();
    std::atomic<int> ended{0};
    // The callback gets back the listener pointer passed here.
    manager->setBackgroundMusicCompletionListener(this, [&](void* listener) {
        EXPECT_EQ(listener, this);
        ++ended;
    });
    manager->playBackgroundMusic(shortMusic, false);
    ASSERT_TRUE(eventually([&] { return ended == 1; }));
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(GSAudioManagerTest, AFileThatCannotBeOpenedLeavesNoPlayer) {
    manager->playBackgroundMusic((dir / "missing.mp3").string(), true);
    // The music source still reports loaded, but it has no player.
    EXPECT_EQ(manager->backgroundMusic()->state(), ge::GSLongAudioSource::kStateLoaded);
    EXPECT_EQ(manager->backgroundMusic()->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    // These calls run with no player and leave the music stopped.
    manager->pauseBackgroundMusic();
    manager->resumeBackgroundMusic();
    manager->backgroundMusic()->setVolume(0.5f);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(GSAudioManagerTest, AfterAnInterruptionTheNextEffectRestoresTheContext) {
    int16_t samples[400] = {};
    auto* engine = manager->soundEngine();
    ASSERT_TRUE(engine->loadBufferFromData(0, samples, ge::host::OpenAL::kFormatMono16, sizeof samples, 8000));
    manager->playBackgroundMusic(musicA, true);

    // During an interruption no OpenAL context is current and the session is inactive.
    AudioSession::shared().interrupt(true);
    EXPECT_EQ(ge::host::OpenAL::currentContext(), nullptr);
    EXPECT_FALSE(AudioSession::shared().isActive());
    EXPECT_FALSE(manager->isBackgroundMusicPlaying()) << "the system pauses music for an interruption";

    // A play without a context fails, is announced, and the manager restores the context.
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE);
    EXPECT_EQ(ge::host::OpenAL::currentContext(), engine->openALContext());
    EXPECT_TRUE(AudioSession::shared().isActive());
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE);

    // The end of the interruption plays the music again.
    AudioSession::shared().interrupt(false);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
}

TEST_F(GSAudioManagerTest, ResumingRetriesTheSessionThenRestoresTheContext) {
    AudioSession::shared().interrupt(true);
    // Two activations fail and the session still ends up active, so ending the interruption tries
    // at least three activations before it restores the context.
    AudioSession::shared().failNextActivations(2);
    AudioSession::shared().interrupt(false);
    EXPECT_TRUE(AudioSession::shared().isActive());
    EXPECT_EQ(ge::host::OpenAL::currentContext(), manager->soundEngine()->openALContext());
}

TEST_F(GSAudioManagerTest, StopPlayResignBehaviourPlaysOnWhereItWas) {
    manager->setResignBehavior(ge::kAMRBStopPlay, true);
    manager->playBackgroundMusic(musicA, true);
    ASSERT_TRUE(eventually([&] { return musicTime() > 0.05; }));
    // With StopPlay, resigning stops the music, switches to the ambient category and saves the
    // position, which is checked right after.
    manager->applicationWillResignActive();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kCategoryAmbient);
    double left = manager->backgroundMusic()->systemPauseLocation();
    EXPECT_GT(left, 0.0);
    manager->applicationDidBecomeActive();
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    EXPECT_GE(musicTime(), left);
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kCategorySoloAmbient);
}

TEST_F(GSAudioManagerTest, BufferManagerGivesOneIdPerFileAndReusesFreedIds) {
    auto* buffers = new ge::GSBufferManager();
    buffers->initWithEngine(manager->soundEngine());
    auto a = ge::test::writeWav(dir / "fx-a.wav", {}).string();
    auto b = ge::test::writeWav(dir / "fx-b.wav", {}).string();
    auto c = ge::test::writeWav(dir / "fx-c.wav", {}).string();
    // Passing false only looks up an id and never loads, so an unknown file gives -1.
    EXPECT_EQ(buffers->bufferForFile(a, false), -1);
    EXPECT_EQ(buffers->bufferForFile(a, true), 0);
    EXPECT_EQ(buffers->bufferForFile(a, true), 0);
    EXPECT_EQ(buffers->bufferForFile(b, true), 1);
    buffers->releaseBufferForFile(a);
    EXPECT_FALSE(manager->soundEngine()->validateBufferId(0));
    // Releasing a frees id 0, which the next new file takes.
    EXPECT_EQ(buffers->bufferForFile(c, true), 0);
    EXPECT_EQ(buffers->bufferForFile((dir / "missing.wav").string(), true), -1);
    // Loading the missing file fails and consumes no id, so a, loaded again after its release,
    // gets 2.
    EXPECT_EQ(buffers->bufferForFile(a, true), 2) << "the id of the failed load is handed out again";
    buffers->release();
}

// The completion listener is not called from the audio side. It waits until the main thread runs a
// scheduler update, which the test drives by hand with update(0).
TEST(GSAudioManagerWithDirector, MusicEndIsAnnouncedOnTheMainThreadDuringAFrame) {
    auto* director = ge::Director::getInstance();
    auto* manager = GSAudioManager::sharedManager();
    auto file = ge::test::writeMusicWav(ge::test::makeTempDir("director") / "short.wav", 0.1).string();
    std::atomic<int> ended{0};
    std::thread::id calledOn;
    manager->setBackgroundMusicCompletionListener(nullptr, [&](void*) {
        calledOn = std::this_thread::get_id();
        ++ended;
    });
    manager->playBackgroundMusic(file, false);
    ASSERT_TRUE(eventually([&] { return !manager->isBackgroundMusicPlaying(); }));
    std::this_thread::sleep_for(50ms);
    // The 50 ms wait gives a wrongly timed callback a chance to fire before the count is checked.
    EXPECT_EQ(ended, 0) << "the notice waits for the main thread's next update";
    ASSERT_TRUE(eventually([&] {
        director->getScheduler()->update(0);
        return ended == 1;
    }));
    EXPECT_EQ(calledOn, std::this_thread::get_id());

    // The manager and director are shut down here, and the pool cleared, because this test has no
    // fixture to do it.
    GSAudioManager::end();
    director->end();
    director->mainLoop();
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
