/*
 * Checks AudioDecoder on fixture files and MusicPlayer's playback, position and end notices. The
 * player plays on its own thread and hands its end notice to a main-thread dispatcher; the fixture
 * installs one that stores the notices in a MainQueue, so a test decides when they run. Tests poll
 * the player's state with eventually rather than sleeping for a fixed time.
 */
#include "audio/AudioFixtures.h"
#include "platform/host/AudioDecoder.h"
#include "platform/host/MusicPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits until the condition holds; gives up after a bound that only a hang reaches.
bool eventually(const std::function<bool()>& condition) {
    // Polls every 5 ms until the 10 s bound.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Stands in for the scheduler's main-thread queue: notices wait until the test runs them.
struct MainQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> pending;
    // Swaps the list out under the lock and runs it unlocked, so a callback that queues another
    // notice cannot deadlock and its notice waits for the next run.
    void run() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(pending);
        }
        for (auto& f : now) f();
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return pending.size();
    }
};

class MusicPlayerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Every notice the player hands to the main thread lands in this fixture's queue instead
        // of running at once.
        ge::host::MusicPlayer::setMainThreadDispatcher([this](std::function<void()> f) {
            std::lock_guard<std::mutex> lock(queue.mutex);
            queue.pending.push_back(std::move(f));
        });
    }
    // Clearing the dispatcher keeps a later player from calling into this destroyed fixture's
    // queue.
    void TearDown() override { ge::host::MusicPlayer::setMainThreadDispatcher(nullptr); }
    MainQueue queue;
};

TEST(AudioDecoder, DecodesMp3ToSixteenBitAtTheFilesRate) {
    // Both fixtures are 0.4 s tones at 22050 Hz: 0.4 x 22050 = 8820 frames.
    for (auto [name, channels] : {std::pair{"tone-mono.mp3", 1}, std::pair{"tone-stereo.mp3", 2}}) {
        ge::host::AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(ge::test::audioFixture(name).string())) << name;
        EXPECT_EQ(decoder.channels(), channels);
        EXPECT_EQ(decoder.sampleRate(), 22050);
        // Gapless decoding gives the encoded length (0.4 s), not whole MPEG frames of padding.
        EXPECT_EQ(decoder.lengthFrames(), 8820) << name;
        // Room for 10000 frames, more than the file holds, so one read must return the whole
        // length and stop there.
        std::vector<int16_t> samples(static_cast<size_t>(10000 * channels));
        int64_t read = decoder.readFrames(samples.data(), 10000);
        EXPECT_EQ(read, decoder.lengthFrames());
        int peak = 0;
        // A peak above 8000 of the 32767 possible rules out a silent decode.
        for (int64_t i = 0; i < read * channels; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
        EXPECT_GT(peak, 8000) << "the tone was decoded as silence";
    }
}

TEST(AudioDecoder, FailsCleanlyOnMissingAndNonAudioFiles) {
    auto dir = ge::test::makeTempDir("decoder");
    std::ofstream(dir / "text.ogg") << "not audio at all";
    std::ofstream(dir / "text.mp3") << "not audio at all";
    for (auto path : {dir / "missing.mp3", dir / "missing.wav", dir / "text.ogg", dir / "text.mp3"}) {
        ge::host::AudioDecoder decoder;
        EXPECT_FALSE(decoder.open(path.string())) << path;
        int16_t sample[2];
        // A failed open leaves a decoder that can still be read but is empty: a read gives 0
        // frames.
        EXPECT_EQ(decoder.readFrames(sample, 1), 0);
    }
}

TEST_F(MusicPlayerTest, PauseKeepsThePlaceAndPlayGoesOnFromIt) {
    auto file = ge::test::writeMusicWav(ge::test::makeTempDir("music") / "long.wav", 30);
    ge::host::MusicPlayer player;
    ASSERT_TRUE(player.open(file.string()));
    EXPECT_NEAR(player.duration(), 30.0, 1e-6);
    ASSERT_TRUE(player.play());
    // Playback runs on the player's thread, so the position is polled until it has moved.
    ASSERT_TRUE(eventually([&] { return player.currentTime() > 0.05; }));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    double pausedAt = player.currentTime();
    EXPECT_GT(pausedAt, 0.0);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    // Resuming must start from the paused place, not from 0.
    EXPECT_GE(player.currentTime(), pausedAt);
    ASSERT_TRUE(eventually([&] { return player.currentTime() > pausedAt + 0.05; }));

    player.stop();
    EXPECT_FALSE(player.isPlaying());
    double stoppedAt = player.currentTime();
    // Stop keeps the position too; it does not rewind.
    EXPECT_GT(stoppedAt, pausedAt);

    player.setCurrentTime(20);
    // Seeking while stopped sets the position exactly, and play starts from it.
    EXPECT_DOUBLE_EQ(player.currentTime(), 20.0);
    ASSERT_TRUE(player.play());
    EXPECT_GE(player.currentTime(), 20.0);
}

TEST_F(MusicPlayerTest, AnnouncesTheEndOnTheMainThreadAfterEveryLoop) {
    auto file = ge::test::writeMusicWav(ge::test::makeTempDir("music") / "short.wav", 0.15);
    ge::host::MusicPlayer player;
    ASSERT_TRUE(player.open(file.string()));
    // Loop count 2 on a 0.15 s file; the handler must run once, with true, after playback has
    // ended, and only when the queue runs.
    player.setNumberOfLoops(2);
    int finished = 0;
    player.setFinishedHandler([&](bool ok) {
        EXPECT_TRUE(ok);
        ++finished;
    });
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    // The player thread hands the notice over just after it stops playing.
    ASSERT_TRUE(eventually([&] { return queue.size() > 0; }));
    // Nothing runs until the main thread takes its queue.
    EXPECT_EQ(finished, 0);
    queue.run();
    EXPECT_EQ(finished, 1);
    // After the end the position is back at 0.
    EXPECT_EQ(player.currentTime(), 0.0);
}

// The player is destroyed before the queue runs; its queued notice must then do nothing, so the
// handler, which captures finished by reference, is never called.
TEST_F(MusicPlayerTest, NoticeForAPlayerThatIsGoneIsDropped) {
    auto file = ge::test::writeMusicWav(ge::test::makeTempDir("music") / "short.wav", 0.05);
    int finished = 0;
    {
        ge::host::MusicPlayer player;
        ASSERT_TRUE(player.open(file.string()));
        player.setFinishedHandler([&](bool) { ++finished; });
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(eventually([&] { return !player.isPlaying(); }));
    }
    queue.run();
    EXPECT_EQ(finished, 0);
}

TEST_F(MusicPlayerTest, AFileThatCannotBeDecodedLeavesNothingToPlay) {
    auto dir = ge::test::makeTempDir("music");
    std::ofstream(dir / "bad.mp3") << "garbage";
    ge::host::MusicPlayer player;
    // Undecodable bytes fail to open, and the player then refuses to play and stays at 0.
    EXPECT_FALSE(player.open((dir / "bad.mp3").string()));
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0.0);
}

}  // namespace
