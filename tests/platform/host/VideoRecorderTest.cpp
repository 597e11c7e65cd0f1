#include "platform/host/VideoRecorder.h"

#include "platform/host/HostView.h"
#include "platform/host/MoviePlayer.h"
#include "platform/host/RunLoop.h"
#include "support/GLTestContext.h"
#include "support/LockHoldingProcess.h"
#include "support/TestEnvironment.h"
#include "support/VideoFiles.h"
#include "support/VirtualDisplay.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ge::host::VideoRecorder;

// An offscreen RGBA framebuffer of the test's size, bound while it lives.
struct Framebuffer {
    GLuint framebuffer = 0;
    GLuint color = 0;
    Framebuffer(int width, int height) {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &color);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    ~Framebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &color);
    }
    // The upper half red, the lower half blue (GL's rows count from the bottom).
    static void paint(int width, int height) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, height / 2, width, height - height / 2);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

class VideoRecorderTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        if (!VideoRecorder::isAvailable()) GTEST_SKIP() << "GStreamer cannot record here";
        dir = ge::test::makeTempDir("recordings");
    }

    // Turns the main run loop until the recorder has reported its end.
    static void waitForReport(bool& reported) {
        for (int i = 0; i < 30000 && !reported; ++i) {
            ge::host::RunLoop::main().runOnce();
            if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path dir;
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
};

TEST_F(VideoRecorderTest, FramesBecomeAWebMOfTheirSizeAndNumberUpRightAfterFinishing) {
    const std::string path = (dir / "run.webm").string();
    auto recorder = VideoRecorder::start(path, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    bool reported = false, written = false;
    recorder->setFinished([&](bool ok) {
        reported = true;
        written = ok;
    });
    Framebuffer target(kWidth, kHeight);
    Framebuffer::paint(kWidth, kHeight);
    // Thirty frames a refresh apart, each given the encoder's time to take it.
    for (int i = 0; i < 30; ++i) {
        while (!recorder->recordBoundFramebuffer(kWidth, kHeight, 100.0 + i / 60.0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(recorder->framesQueued(), 30u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "an unfinished recording does not carry its name";
    recorder->finish();
    EXPECT_FALSE(recorder->recordBoundFramebuffer(kWidth, kHeight, 101.0)) << "nothing is taken once finishing";
    waitForReport(reported);
    ASSERT_TRUE(reported);
    ASSERT_TRUE(written);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.codec, "video/x-vp8");
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_EQ(info.pictures, 30);
    EXPECT_NEAR(info.seconds, 30 / 60.0, 0.05);

    // GL keeps rows from the bottom; the recording shows the top at the top.
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    ASSERT_TRUE(ge::test::firstVideoPicture(path, picture, width, height));
    ASSERT_EQ(width, kWidth);
    const uint8_t* top = &picture[(4 * kWidth + kWidth / 2) * 4];
    const uint8_t* bottom = &picture[((kHeight - 4) * kWidth + kWidth / 2) * 4];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
}

// An encoder that falls behind costs frames, never the frame loop's time: with
// the encoder held, every frame beyond the picture buffers is left out at once.
TEST_F(VideoRecorderTest, AFrameIsDroppedRatherThanWaitForAnEncoderThatFellBehind) {
    const std::string path = (dir / "held.webm").string();
    auto recorder = VideoRecorder::start(path, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    bool reported = false, written = false;
    recorder->setFinished([&](bool ok) {
        reported = true;
        written = ok;
    });
    Framebuffer target(kWidth, kHeight);
    Framebuffer::paint(kWidth, kHeight);
    recorder->holdEncoder(true);

    // Should a frame wait for the encoder, this releases it after a long while and says so.
    std::mutex mutex;
    std::condition_variable done;
    bool offered = false;
    std::atomic<bool> hadToRelease{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return offered; })) {
            hadToRelease = true;
            recorder->holdEncoder(false);
        }
    });
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) recorder->recordBoundFramebuffer(kWidth, kHeight, i / 60.0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        offered = true;
    }
    done.notify_all();
    watchdog.join();
    ASSERT_FALSE(hadToRelease) << "a frame waited for the held encoder";

    EXPECT_EQ(recorder->framesOffered(), static_cast<uint64_t>(kFrames));
    EXPECT_LE(recorder->framesQueued(), static_cast<uint64_t>(VideoRecorder::kPictureBuffers));
    EXPECT_GE(recorder->framesQueued(), 1u);
    EXPECT_EQ(recorder->framesDropped(), kFrames - recorder->framesQueued());

    recorder->holdEncoder(false);
    recorder->finish();
    waitForReport(reported);
    ASSERT_TRUE(written);
    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.pictures, static_cast<int>(recorder->framesQueued()));
}

TEST_F(VideoRecorderTest, MetadataGoesIntoTheFileAndAFinishedRecordingTakesNewMetadataInPlace) {
    const std::string path = (dir / "scored.webm").string();
    {
        auto recorder = VideoRecorder::start(path, kWidth, kHeight);
        ASSERT_NE(recorder, nullptr);
        Framebuffer target(kWidth, kHeight);
        Framebuffer::paint(kWidth, kHeight);
        for (int i = 0; i < 5; ++i) {
            while (!recorder->recordBoundFramebuffer(kWidth, kHeight, i / 60.0)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(recorder->setMetadata({{"score", "12"}, {"stage", "3\nx"}}));
        ASSERT_TRUE(recorder->finishAndWait(60));
        EXPECT_FALSE(recorder->setMetadata({{"score", "13"}})) << "too late once finished";
    }
    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.comment, "score=12\nstage=3 x") << "one entry per line, whatever the values hold";

    auto copy = VideoRecorder::rewriteMetadata(path, {{"score", "42"}});
    ASSERT_NE(copy, nullptr);
    bool reported = false, written = false;
    copy->setFinished([&](bool ok) {
        reported = true;
        written = ok;
    });
    waitForReport(reported);
    ASSERT_TRUE(written);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.comment, "score=42");
    EXPECT_EQ(info.pictures, 5);
}

TEST_F(VideoRecorderTest, FailuresKeepNothingAndLeaveWhatWasThereAlone) {
    Framebuffer target(kWidth, kHeight);
    Framebuffer::paint(kWidth, kHeight);
    struct Outcome {
        bool reported = false;
        bool written = true;
    };
    auto watch = [](VideoRecorder& recorder, Outcome& outcome) {
        recorder.setFinished([&outcome](bool ok) {
            outcome.reported = true;
            outcome.written = ok;
        });
    };

    // Nothing recorded: no file.
    const std::string empty = (dir / "empty.webm").string();
    auto recorder = VideoRecorder::start(empty, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    Outcome nothing;
    watch(*recorder, nothing);
    EXPECT_FALSE(recorder->recordBoundFramebuffer(kWidth + 2, kHeight, 0.0)) << "a frame of another size";
    recorder->finish();
    waitForReport(nothing.reported);
    EXPECT_TRUE(nothing.reported);
    EXPECT_FALSE(nothing.written);
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_FALSE(std::filesystem::exists(empty + ".part"));

    // A folder that does not exist.
    const std::string nowhere = (dir / "missing" / "run.webm").string();
    recorder = VideoRecorder::start(nowhere, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    Outcome unwritable;
    watch(*recorder, unwritable);
    for (int i = 0; i < 3; ++i) recorder->recordBoundFramebuffer(kWidth, kHeight, i / 60.0);
    recorder->finish();
    waitForReport(unwritable.reported);
    EXPECT_TRUE(unwritable.reported);
    EXPECT_FALSE(unwritable.written);

    // New metadata for a file that is no recording: the file stays as it was.
    const std::string broken = (dir / "broken.webm").string();
    std::ofstream(broken) << "not a recording";
    auto copy = VideoRecorder::rewriteMetadata(broken, {{"score", "1"}});
    ASSERT_NE(copy, nullptr);
    Outcome refused;
    watch(*copy, refused);
    waitForReport(refused.reported);
    EXPECT_TRUE(refused.reported);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(std::filesystem::file_size(broken), std::string("not a recording").size());
    EXPECT_FALSE(std::filesystem::exists(broken + ".part"));
}

// Another process writing a recording of the same name (another copy of the
// game on the same folders) keeps its file: this recording fails at once, and
// says so when its outcome is asked for, however late. Once that process has
// ended without finishing (killed), the file it left is taken over.
TEST_F(VideoRecorderTest, AFileThatAnotherProcessWritesIsLeftToIt) {
    Framebuffer target(kWidth, kHeight);
    Framebuffer::paint(kWidth, kHeight);
    const std::string path = (dir / "shared.webm").string();
    const std::string part = path + ".part";
    ge::test::LockHoldingProcess other(part);
    ASSERT_TRUE(other.holdsLock());
    std::ofstream(part) << "theirs";

    auto recorder = VideoRecorder::start(path, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->recordBoundFramebuffer(kWidth, kHeight, 0.0));
    // Refreshes go by before the outcome is asked for, as in the game, which asks on finishing.
    for (int i = 0; i < 5; ++i) ge::host::RunLoop::main().runOnce();
    bool reported = false, written = true;
    recorder->setFinished([&](bool ok) {
        reported = true;
        written = ok;
    });
    recorder->finish();
    waitForReport(reported);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(written);
    EXPECT_EQ(ge::test::readWholeFile(part), "theirs");
    EXPECT_FALSE(std::filesystem::exists(path));

    other.kill();
    recorder = VideoRecorder::start(path, kWidth, kHeight);
    ASSERT_NE(recorder, nullptr);
    ASSERT_FALSE(recorder->isDone()) << "the file left behind was not taken over";
    for (int i = 0; i < 3; ++i) {
        while (!recorder->recordBoundFramebuffer(kWidth, kHeight, i / 60.0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(recorder->finishAndWait(60));
    EXPECT_FALSE(std::filesystem::exists(part));
    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.pictures, 3);
}

// Every core kept busy (twice over) while it lives, as a loaded machine would be.
class CpuPressure {
  public:
    CpuPressure() {
        const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < 2 * cores; ++i) {
            threads_.emplace_back([this] {
                volatile uint64_t sink = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int k = 0; k < 20000; ++k) sink = sink + static_cast<uint64_t>(k) * 7u;
                }
            });
        }
    }
    ~CpuPressure() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Colours far apart, one per frame in turn.
constexpr uint8_t kPalette[][3] = {{220, 40, 40},  {40, 200, 40},  {40, 40, 220},  {220, 220, 40},
                                   {40, 200, 200}, {200, 40, 200}, {230, 230, 230}, {30, 30, 30}};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];
// Codec noise allowed around a flat colour; two game frames in one picture differ far more.
constexpr int kTolerance = 28;

void paintFlat(int index) {
    const uint8_t* colour = kPalette[index % kPaletteSize];
    glDisable(GL_SCISSOR_TEST);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool near(const uint8_t a[3], const uint8_t b[3]) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(static_cast<int>(a[c]) - b[c]) > kTolerance) return false;
    }
    return true;
}

// Records frames that are each one flat colour chosen by their number, as fast as
// they come (the encoder left behind drops some), and returns the colour index of
// each frame the recording took, in order.
std::vector<int> recordFlatFrames(VideoRecorder& recorder, int width, int height, int wanted) {
    std::vector<int> taken;
    for (int i = 0; static_cast<int>(taken.size()) < wanted && i < 20000; ++i) {
        paintFlat(i);
        if (recorder.recordBoundFramebuffer(width, height, i / 60.0)) taken.push_back(i % kPaletteSize);
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return taken;
}

// Under a loaded machine every recorded picture is the one frame it was taken
// from: one flat colour, the frame's own, never parts of two frames.
TEST_F(VideoRecorderTest, UnderLoadEveryRecordedPictureIsOneWholeFrame) {
    constexpr int kFrameWidth = 320, kFrameHeight = 568;
    const std::string path = (dir / "flat.webm").string();
    auto recorder = VideoRecorder::start(path, kFrameWidth, kFrameHeight, VideoRecorder::kGameScaleDown);
    ASSERT_NE(recorder, nullptr);
    Framebuffer target(kFrameWidth, kFrameHeight);
    std::vector<int> taken;
    {
        CpuPressure pressure;
        taken = recordFlatFrames(*recorder, kFrameWidth, kFrameHeight, 90);
        ASSERT_TRUE(recorder->finishAndWait(120));
    }
    ASSERT_GE(taken.size(), 30u);

    std::vector<ge::test::VideoPicture> pictures;
    ASSERT_TRUE(ge::test::allVideoPictures(path, pictures));
    ASSERT_EQ(pictures.size(), taken.size());
    int mixed = 0, wrong = 0;
    for (size_t k = 0; k < pictures.size(); ++k) {
        uint8_t mean[3];
        if (!ge::test::isOneColour(pictures[k].rgba.data(), pictures[k].width, pictures[k].height, kTolerance, mean)) {
            ++mixed;
            ADD_FAILURE() << "picture " << k << " mixes colours";
        } else if (!near(mean, kPalette[taken[k]])) {
            ++wrong;
            ADD_FAILURE() << "picture " << k << " is not the colour of the frame it was taken from";
        }
    }
    EXPECT_EQ(mixed + wrong, 0);
}

// The replay under a loaded machine: every picture the video view gets to draw is
// one whole frame of the recording.
TEST_F(VideoRecorderTest, UnderLoadEveryReplayedPictureIsOneWholeFrame) {
    constexpr int kFrameWidth = 256, kFrameHeight = 192;
    const std::string path = (dir / "replay.webm").string();
    {
        auto recorder = VideoRecorder::start(path, kFrameWidth, kFrameHeight, VideoRecorder::kGameScaleDown);
        ASSERT_NE(recorder, nullptr);
        Framebuffer target(kFrameWidth, kFrameHeight);
        for (int i = 0; i < 90; ++i) {
            paintFlat(i / 2);
            while (!recorder->recordBoundFramebuffer(kFrameWidth, kFrameHeight, i / 60.0)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(recorder->finishAndWait(120));
    }

    auto player = ge::host::MoviePlayer::create(ge::host::MoviePlayer::fileURL(path),
                                                ge::host::MoviePlayer::SourceType::File);
    ASSERT_NE(player, nullptr);
    bool ended = false;
    player->setPlaybackDidFinish([&ended](ge::host::MoviePlayer::FinishReason) { ended = true; });
    int shown = 0, mixed = 0;
    {
        CpuPressure pressure;
        player->play();
        for (int i = 0; i < 6000 && !ended; ++i) {
            ge::host::RunLoop::main().runOnce();
            ge::host::ViewImage image;
            if (player->takeFrame(image)) {
                ++shown;
                uint8_t mean[3];
                if (!ge::test::isOneColour(image.rgba.data(), image.width, image.height, kTolerance, mean)) {
                    ++mixed;
                    ADD_FAILURE() << "replayed picture " << shown << " mixes colours";
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(shown, 5);
    EXPECT_EQ(mixed, 0);
}

}  // namespace
