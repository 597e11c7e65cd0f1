/*
 * Exercises the sound engine over the host OpenAL layer: source allocation and stealing, refusal
 * codes, the growing buffer table, buffer facts, mute and gain, pause and resume, source groups
 * with held handles, the bad-context notice and background loading. SetUp gives each test its own
 * engine with 32 sources and buffer 0 holding one second of mono audio, and TearDown releases it.
 * Playing state is read straight from OpenAL, using the id that playSound returns.
 */
#include "audio/AudioFixtures.h"
#include "audio/ios/GSAsynchBufferLoader.h"
#include "audio/ios/GSSoundEngine.h"
#include "audio/ios/GSSoundSource.h"
#include "foundation/AutoreleasePool.h"
#include "platform/host/NotificationCenter.h"
#include "platform/host/OpenAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

using ge::GSSoundEngine;
using ge::host::OpenAL;

class GSSoundEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        engine = new GSSoundEngine();
        ASSERT_TRUE(engine->init());
        ASSERT_TRUE(engine->functioning());
        ASSERT_EQ(engine->sourceTotal(), 32);
        // 8000 mono 16-bit samples at 8000 Hz make 16000 bytes and one second, the duration later
        // read back through a source handle.
        std::vector<int16_t> samples(8000, 1000);
        ASSERT_TRUE(engine->loadBufferFromData(0, samples.data(), OpenAL::kFormatMono16,
                                               static_cast<int>(samples.size() * 2), 8000));
    }
    void TearDown() override { engine->release(); }

    // The ids from playSound are queried directly as OpenAL sources here.
    bool playing(uint32_t source) { return OpenAL::getSourcei(source, OpenAL::kSourceState) == OpenAL::kPlaying; }

    GSSoundEngine* engine = nullptr;
};

TEST_F(GSSoundEngineTest, The33rdSoundTakesTheSourceOfTheFirst) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 32; ++i) ids.push_back(engine->playSound(0, 0, 1, 0, 1, true));
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 32u);
    for (uint32_t id : ids) {
        EXPECT_NE(id, ge::GS_SOUND_REFUSED);
        EXPECT_NE(id, ge::GS_SOUND_NO_SOURCE);
        EXPECT_TRUE(playing(id));
    }
    // With all 32 sources busy, the 33rd play takes the source of the first.
    uint32_t thirtyThird = engine->playSound(0, 0, 1, 0, 1, true);
    EXPECT_EQ(thirtyThird, ids[0]);
    EXPECT_TRUE(playing(ids[1]));
    // The first sound's id now names the 33rd sound: stopping it stops that one and no other.
    engine->stopSound(ids[0]);
    EXPECT_FALSE(playing(thirtyThird));
    EXPECT_TRUE(playing(ids[1]));
    // Allocation moves on in turn: the next play takes ids[1]'s source rather than the one just
    // stopped.
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, true), ids[1]);
}

TEST_F(GSSoundEngineTest, PlayIsRefusedOrFindsNoSource) {
    // Buffer ids that are unloaded, negative or past the table give GS_SOUND_REFUSED. A valid
    // buffer played in an undefined group gives GS_SOUND_NO_SOURCE instead.
    EXPECT_EQ(engine->playSound(1, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED) << "nothing loaded";
    EXPECT_EQ(engine->playSound(-1, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);
    EXPECT_EQ(engine->playSound(5000, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);
    EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE) << "no group 1";

    // A failed load leaves the id invalid, so playing it is refused just like a never-loaded id.
    EXPECT_FALSE(engine->loadBuffer(2, (ge::test::makeTempDir("engine") / "missing.wav").string()));
    EXPECT_FALSE(engine->validateBufferId(2));
    EXPECT_EQ(engine->playSound(2, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);

    uint32_t id = engine->playSound(0, 0, 1, 0, 1, true);
    // Disabling the engine stops what is playing and refuses new plays until the engine is enabled
    // again.
    engine->setEnabled(false);
    EXPECT_FALSE(playing(id));
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);
    engine->setEnabled(true);
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);
}

TEST_F(GSSoundEngineTest, BufferTableGrowsInStepsOfSixteen) {
    int16_t sample[4] = {};
    // The table starts at 64 slots and grows in steps of 16 until the id fits. Id 64 needs 65
    // slots, so 64 becomes 80; id 96 needs 97, so 80 becomes 112.
    EXPECT_EQ(engine->bufferTotal(), 64);
    ASSERT_TRUE(engine->loadBufferFromData(64, sample, OpenAL::kFormatMono16, 8, 8000));
    EXPECT_EQ(engine->bufferTotal(), 80);
    ASSERT_TRUE(engine->loadBufferFromData(96, sample, OpenAL::kFormatMono16, 8, 8000));
    EXPECT_EQ(engine->bufferTotal(), 112);
    EXPECT_TRUE(engine->validateBufferId(96));
    // 95 lies inside the grown table but was never loaded, so it is not valid.
    EXPECT_FALSE(engine->validateBufferId(95));
    EXPECT_NE(engine->playSound(96, 0, 1, 0, 1, false), ge::GS_SOUND_REFUSED);
    // A negative id and null data are both rejected.
    EXPECT_FALSE(engine->loadBufferFromData(-1, sample, OpenAL::kFormatMono16, 8, 8000));
    EXPECT_FALSE(engine->loadBufferFromData(3, nullptr, OpenAL::kFormatMono16, 8, 8000));
}

TEST_F(GSSoundEngineTest, BufferFactsFollowTheFormat) {
    // 176400 bytes of stereo 16-bit audio are 44100 four-byte frames, which is one second at 44100
    // Hz.
    std::vector<uint8_t> second(176400);
    ASSERT_TRUE(engine->loadBufferFromData(5, second.data(), OpenAL::kFormatStereo16, 176400, 44100));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(5), 1.0f);
    EXPECT_EQ(engine->bufferSizeInBytes(5), 176400);
    EXPECT_EQ(engine->bufferFrequencyInHertz(5), 44100);
    // A buffer that was never loaded reports −1 for its duration.
    EXPECT_EQ(engine->bufferDurationInSeconds(6), -1);

    auto file = ge::test::writeWav(ge::test::makeTempDir("engine") / "a.wav", ge::test::WavSpec{});
    ASSERT_TRUE(engine->loadBuffer(7, file.string()));
    EXPECT_EQ(engine->bufferSizeInBytes(7), 1600);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(7), 0.1f);
}

TEST_F(GSSoundEngineTest, ReloadingASoundStopsTheSourcesPlayingIt) {
    uint32_t a = engine->playSound(0, 0, 1, 0, 1, true);
    ASSERT_TRUE(playing(a));
    std::vector<int16_t> other(100, 5);
    // Loading new data into buffer 0 while a source plays it stops that source. The 100 samples
    // give 200 bytes.
    ASSERT_TRUE(engine->loadBufferFromData(0, other.data(), OpenAL::kFormatMono16, 200, 8000));
    EXPECT_FALSE(playing(a));
    EXPECT_EQ(engine->bufferSizeInBytes(0), 200);
    EXPECT_TRUE(engine->unloadBuffer(0));
    EXPECT_FALSE(engine->validateBufferId(0));
    // Unloading an id beyond the table fails.
    EXPECT_FALSE(engine->unloadBuffer(500));
}

TEST_F(GSSoundEngineTest, MuteKeepsTheGainSetMeanwhileForUnmuting) {
    engine->setMasterGain(0.8f);
    // The master gain is applied as the OpenAL listener gain.
    EXPECT_FLOAT_EQ(OpenAL::listenerGain(), 0.8f);
    engine->setMute(true);
    // While muted, the listener gain is 0 but masterGain still reports the stored 0.8.
    EXPECT_FLOAT_EQ(OpenAL::listenerGain(), 0.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.8f);
    // A gain set while muted is stored but not applied.
    engine->setMasterGain(0.3f);
    EXPECT_FLOAT_EQ(OpenAL::listenerGain(), 0.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.3f);
    // A second mute in a row must not overwrite the stored 0.3 with the muted 0, as the unmute
    // below shows.
    engine->setMute(true);
    engine->setMute(false);
    EXPECT_FLOAT_EQ(OpenAL::listenerGain(), 0.3f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.3f);
}

TEST_F(GSSoundEngineTest, PausedSoundsResumeAndStoppedOnesDoNot) {
    uint32_t a = engine->playSound(0, 0, 1, 0, 1, true);
    uint32_t b = engine->playSound(0, 0, 1, 0, 1, true);
    // Pausing puts the playing sources in the paused state. resumeAllSounds restarts only those
    // still paused, so b, stopped in between, stays stopped.
    engine->pauseAllSounds();
    EXPECT_EQ(OpenAL::getSourcei(a, OpenAL::kSourceState), OpenAL::kPaused);
    engine->stopSound(b);
    engine->resumeAllSounds();
    EXPECT_TRUE(playing(a));
    EXPECT_FALSE(playing(b));
}

TEST_F(GSSoundEngineTest, GroupsRotateSkipHeldSourcesAndCanBeClosed) {
    // Because the list holds a non-number entry, group 1 ends up with no sources, and plays in it
    // find none.
    engine->defineSourceGroups(ge::ValueVector{ge::Value(2), ge::Value("a name"), ge::Value(3)});
    EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE) << "a group of no sources";
    // Groups 0 and 1 get 2 and 3 sources; there is no group 2.
    engine->defineSourceGroups(std::vector<int>{2, 3});
    EXPECT_EQ(engine->playSound(0, 2, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE);
    uint32_t first = engine->playSound(0, 1, 1, 0, 1, true);
    // Group 1's first two plays take consecutive source ids.
    EXPECT_EQ(first, engine->playSound(0, 1, 1, 0, 1, true) - 1) << "group 1 starts at the third source";

    {
        ge::AutoreleasePool pool("engine test");
        // Retaining the handle for group 0's source reserves that source. pool.clear drops the
        // autorelease, so only this retain keeps the handle alive.
        ge::GSSoundSource* held = engine->soundSourceForSound(0, 0);
        ASSERT_NE(held, nullptr);
        held->retain();
        pool.clear();
        // With one of group 0's two sources held, every play in the group takes the other.
        uint32_t x = engine->playSound(0, 0, 1, 0, 1, false);
        uint32_t y = engine->playSound(0, 0, 1, 0, 1, false);
        EXPECT_EQ(x, y);
        EXPECT_NE(x, held->sourceId());
        // The held handle can still play its own source directly.
        EXPECT_TRUE(held->play());
        EXPECT_TRUE(held->isPlaying());
        held->release();
        // After release, the source rejoins the group and a later play can take it again.
        uint32_t z = engine->playSound(0, 0, 1, 0, 1, false);
        EXPECT_NE(z, x) << "a released handle gives its source back";
    }

    // Group 1 is non-interruptible and its three sources are all playing, so a fourth play finds
    // no source instead of stealing one.
    engine->setSourceGroupNonInterruptible(1, true);
    uint32_t third = engine->playSound(0, 1, 1, 0, 1, true);
    EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, true), ge::GS_SOUND_NO_SOURCE) << "all three play and may not be cut";
    // Disabling a group stops its sounds and makes plays in it refused, not merely sourceless.
    engine->setSourceGroupEnabled(1, false);
    EXPECT_FALSE(engine->sourceGroupEnabled(1));
    EXPECT_FALSE(playing(third));
    EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, true), ge::GS_SOUND_REFUSED);
    engine->setSourceGroupEnabled(1, true);
    EXPECT_TRUE(engine->sourceGroupEnabled(1));
    EXPECT_NE(engine->playSound(0, 1, 1, 0, 1, true), ge::GS_SOUND_REFUSED);
}

TEST_F(GSSoundEngineTest, SourceHandleMutesAndRestoresItsGain) {
    ge::AutoreleasePool pool("engine test");
    ge::GSSoundSource* source = engine->soundSourceForSound(0, 0);
    ASSERT_NE(source, nullptr);
    // Gain and pan are set through the handle onto its source.
    source->setGain(0.6f);
    source->setPan(-0.5f);
    EXPECT_FLOAT_EQ(source->pan(), -0.5f);
    // Muting writes 0 to the source gain. A gain set while muted is kept and reported, and
    // unmuting writes it to OpenAL.
    source->setMute(true);
    EXPECT_FLOAT_EQ(OpenAL::getSourcef(source->sourceId(), OpenAL::kGain), 0.0f);
    source->setGain(0.4f);
    EXPECT_FLOAT_EQ(source->gain(), 0.4f);
    source->setMute(false);
    EXPECT_FLOAT_EQ(OpenAL::getSourcef(source->sourceId(), OpenAL::kGain), 0.4f);
    // A disabled handle refuses to play.
    source->setEnabled(false);
    EXPECT_FALSE(source->play());
    // One second, from the buffer loaded in SetUp.
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 1.0f);
    // The pool is cleared before TearDown releases the engine, so the handle goes while the engine
    // still exists.
    pool.clear();
}

TEST_F(GSSoundEngineTest, PlayWithoutACurrentContextAnnouncesIt) {
    int notices = 0;
    // The observer counts kGSN_BadAlContext notices. Its lambda captures locals, so it is removed
    // before the test returns.
    ge::host::NotificationCenter::defaultCenter().addObserver(this, ge::kGSN_BadAlContext, [&] { ++notices; });
    // With no current context, the play finds no source and posts the notice exactly once.
    OpenAL::makeContextCurrent(nullptr);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE);
    // Making the engine's own context current again lets plays find sources.
    OpenAL::makeContextCurrent(engine->openALContext());
    ge::host::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(notices, 1);
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), ge::GS_SOUND_NO_SOURCE);
}

TEST_F(GSSoundEngineTest, LoadsInTheBackgroundAndAnnouncesTheEnd) {
    auto dir = ge::test::makeTempDir("async");
    auto a = ge::test::writeWav(dir / "a.wav", ge::test::WavSpec{});
    std::atomic<int> done{0};
    ge::host::NotificationCenter::defaultCenter().addObserver(this, ge::kGSN_AsynchLoadComplete, [&] { ++done; });
    // One of the two requests names a file that does not exist.
    engine->loadBuffersAsynchronously(
        {ge::GSBufferLoadRequest(10, a.string()), ge::GSBufferLoadRequest(11, (dir / "missing.wav").string())});
    // Polls for the completion notice every 5 ms, giving up after 10 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ge::host::NotificationCenter::defaultCenter().removeObserver(this);
    // The whole batch posts exactly one completion notice. Progress still reaches 1 although the
    // missing file failed, and only buffer 10 becomes valid.
    ASSERT_EQ(done, 1);
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
    EXPECT_TRUE(engine->validateBufferId(10));
    EXPECT_FALSE(engine->validateBufferId(11));
}

}  // namespace
