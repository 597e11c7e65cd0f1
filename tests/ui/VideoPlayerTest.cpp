#include "integration/RunningEngine.h"
#include "network/TestHttpServer.h"
#include "platform/host/DrawableLayer.h"
#include "support/TestEnvironment.h"
#include "ui/VideoPlayer.h"
#include "ui/ios/UIVideoViewWrapperIos.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ge::test {
namespace {

using Event = experimental::ui::VideoPlayer::EventType;

// Runs a GStreamer pipeline that writes a movie until it ends.
void writeMovie(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_NE(pipeline, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_NE(message, nullptr);
    if (message) {
        EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// A short movie made with GStreamer's test sources: a plain colour picture of
// 64 x 48 pixels at 30 pictures a second, with a tone, as Motion-JPEG in AVI.
// Made once per colour and length for the whole test program.
std::string makeMovie(const char* name, unsigned argb, int pictures) {
    static std::filesystem::path dir = makeTempDir("movies");
    std::filesystem::path path = dir / name;
    if (std::filesystem::exists(path)) return path.string();
    EXPECT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    std::string description =
        "videotestsrc pattern=solid-color foreground-color=" + std::to_string(argb) +
        " num-buffers=" + std::to_string(pictures) +
        " ! video/x-raw,width=64,height=48,framerate=30/1 ! jpegenc quality=95 ! avimux name=mux"
        " ! filesink location=\"" + path.string() + "\""
        " audiotestsrc num-buffers=" + std::to_string(pictures * 22050 / 30 / 1024) +
        " samplesperbuffer=1024 ! audio/x-raw,rate=22050,channels=1 ! mux.";
    writeMovie(description);
    return path.string();
}

// A silent movie of 64 x 48 pixels at 30 pictures a second: one plain colour for
// its first 20 seconds and another for its last second, as Motion-JPEG in AVI.
// The first part is long enough for a pause to land in it on a busy machine,
// where the first picture may be drawn seconds after the movie began.
std::string makeTwoColourMovie(const char* name, unsigned first, unsigned second) {
    static std::filesystem::path dir = makeTempDir("movies");
    std::filesystem::path path = dir / name;
    if (std::filesystem::exists(path)) return path.string();
    EXPECT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    const std::string caps = " ! video/x-raw,width=64,height=48,framerate=30/1 ! c.";
    std::string description =
        "concat name=c ! jpegenc quality=95 ! avimux ! filesink location=\"" + path.string() + "\"" +
        " videotestsrc pattern=solid-color num-buffers=600 foreground-color=" + std::to_string(first) + caps +
        " videotestsrc pattern=solid-color num-buffers=30 foreground-color=" + std::to_string(second) + caps;
    writeMovie(description);
    return path.string();
}

constexpr unsigned kGreen = 0xff00c000;
constexpr unsigned kBlue = 0xff2040e0;

class VideoPlayerTest : public RunningEngine {
  protected:
    void SetUp() override {
        start(320, 480, ResolutionPolicy::SHOW_ALL);
        player = experimental::ui::VideoPlayer::create();
        ASSERT_NE(player, nullptr);
        player->retain();
        player->addEventListener([this](experimental::ui::VideoPlayer* sender, Event event) {
            EXPECT_EQ(sender, player);
            events.push_back(static_cast<int>(event));
        });
        video = player->getNativeView();
    }
    void TearDown() override {
        if (player) player->release();
        player = nullptr;
        // The released wrapper goes with the frame's pool.
        tick();
        RunningEngine::TearDown();
    }

    // Refreshes until the condition holds; the movie plays on GStreamer's clock,
    // so the loop also gives it real time. False after a generous limit.
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool waitForEvent(int event) {
        return waitFor([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }

    // The colour of the presented frame at a point of the GL view.
    std::vector<int> pixelAt(float x, float y) {
        host::DrawableLayer* layer = view->layer();
        int px = static_cast<int>(x * 2), py = static_cast<int>(y * 2);
        const uint8_t* p = &layer->presentedFrame()[(static_cast<size_t>(py) * layer->presentedWidth() + px) * 4];
        return {p[0], p[1], p[2]};
    }
    bool looksLike(const std::vector<int>& pixel, unsigned argb) {
        int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
        return std::abs(pixel[0] - r) < 24 && std::abs(pixel[1] - g) < 24 && std::abs(pixel[2] - b) < 24;
    }
    bool isBlack(const std::vector<int>& pixel) { return pixel[0] < 8 && pixel[1] < 8 && pixel[2] < 8; }

    experimental::ui::VideoPlayer* player = nullptr;
    UIVideoViewWrapperIos* video = nullptr;
    std::vector<int> events;
};

// A file found through the file service plays to its end; the player's events
// come in order and end with "completed".
TEST_F(VideoPlayerTest, AFilePlaysToItsCompletedEvent) {
    std::string movie = makeMovie("short.avi", kGreen, 15);
    video->setURL(0, movie);
    ASSERT_NE(video->moviePlayer(), nullptr);
    EXPECT_TRUE(view->subviews().contains(video->moviePlayer()->view()));
    video->setFrame(20, 100, 160, 120);
    video->play();
    ASSERT_TRUE(waitForEvent(3));
    EXPECT_EQ(events, (std::vector<int>{0, 1, 3}));
}

// The picture is drawn in the view's frame over the GL view: stretched to fill it,
// or fitted with its aspect ratio kept; full screen covers the whole view.
TEST_F(VideoPlayerTest, ThePictureShowsInTheFrameWithOrWithoutItsAspectRatio) {
    std::string movie = makeMovie("long-green.avi", kGreen, 90);
    video->setURL(0, movie);
    // A wide frame: 160 x 60 points; the 4:3 picture kept in ratio is 80 points wide.
    video->setFrame(20, 100, 160, 60);
    video->play();
    ASSERT_TRUE(waitFor([&] { return looksLike(pixelAt(100, 130), kGreen); }));
    video->pause();
    tick();
    EXPECT_TRUE(looksLike(pixelAt(25, 130), kGreen));
    EXPECT_TRUE(looksLike(pixelAt(175, 105), kGreen));
    EXPECT_TRUE(isBlack(pixelAt(15, 130)));
    EXPECT_TRUE(isBlack(pixelAt(100, 165)));

    video->setKeepRatioEnabled(true);
    tick();
    EXPECT_TRUE(looksLike(pixelAt(100, 130), kGreen));
    EXPECT_TRUE(isBlack(pixelAt(25, 130)));
    EXPECT_TRUE(isBlack(pixelAt(175, 130)));

    video->setFullScreenEnabled(true);
    EXPECT_TRUE(video->isFullScreenEnabled());
    video->setKeepRatioEnabled(false);
    tick();
    EXPECT_TRUE(looksLike(pixelAt(2, 2), kGreen));
    EXPECT_TRUE(looksLike(pixelAt(300, 540), kGreen));
    video->setFullScreenEnabled(false);
    EXPECT_FALSE(video->isFullScreenEnabled());
    tick();
    EXPECT_TRUE(isBlack(pixelAt(2, 2)));

    video->setVisible(false);
    tick();
    EXPECT_TRUE(isBlack(pixelAt(100, 130)));
}

// Pausing holds the position, seeking moves it, resuming plays on to the end;
// resume does nothing to a stopped player. The movie lasts 21 seconds, so that
// the pause lands in it even on a busy machine, where the test may get to pause
// seconds after the movie began (a three-second movie had then already ended
// and rightly reported so); the seek goes to half a second before the end.
TEST_F(VideoPlayerTest, PauseSeekAndResume) {
    std::string movie = makeMovie("longer-green.avi", kGreen, 630);
    video->setURL(0, movie);
    video->setFrame(0, 0, 64, 48);
    video->play();
    ASSERT_TRUE(waitForEvent(0));
    video->pause();
    ASSERT_TRUE(waitForEvent(1));
    MoviePlayerController* movie_player = video->moviePlayer();
    ASSERT_LT(movie_player->currentPlaybackTime(), 19.5) << "paused well before the end";
    const float target = 20.5f;

    video->seekTo(target);
    ASSERT_TRUE(waitFor([&] { return std::abs(movie_player->currentPlaybackTime() - target) < 0.1; }));
    double held = movie_player->currentPlaybackTime();
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(movie_player->currentPlaybackTime(), held);
    EXPECT_EQ(events, (std::vector<int>{0, 1}));

    video->resume();
    ASSERT_TRUE(waitForEvent(3));
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0, 1, 3}));

    // Stopped: resume leaves it stopped, and a stopped player reports no completion.
    video->stop();
    tick();
    EXPECT_EQ(events.back(), 2);
    video->resume();
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(events, (std::vector<int>{0, 1, 0, 1, 3, 2}));
}

// Seeking while paused shows the picture at the new position, still paused: back
// and forth across the change of colour.
TEST_F(VideoPlayerTest, ASeekWhilePausedShowsThePictureAtTheNewPosition) {
    std::string movie = makeTwoColourMovie("long-green-then-blue.avi", kGreen, kBlue);
    video->setURL(0, movie);
    video->setFrame(0, 0, 64, 48);
    video->play();
    ASSERT_TRUE(waitFor([&] { return looksLike(pixelAt(32, 24), kGreen); }));
    video->pause();
    ASSERT_TRUE(waitForEvent(1));
    MoviePlayerController* moviePlayer = video->moviePlayer();
    ASSERT_TRUE(waitFor([&] { return moviePlayer->currentPlaybackTime() < 19.8; })) << "paused in the green seconds";

    video->seekTo(20.5f);
    EXPECT_TRUE(waitFor([&] { return looksLike(pixelAt(32, 24), kBlue); })) << "the picture after the seek";
    EXPECT_EQ(moviePlayer->playbackState(), host::MoviePlayer::PlaybackState::Paused);
    video->seekTo(1.0f);
    EXPECT_TRUE(waitFor([&] { return looksLike(pixelAt(32, 24), kGreen); })) << "the picture after seeking back";
    EXPECT_EQ(events, (std::vector<int>{0, 1})) << "still paused";
}

// A second setURL replaces the first player whole: the first one's notices no
// longer arrive. The ratio setting made before applies to the new player.
TEST_F(VideoPlayerTest, ASecondSourceReplacesTheFirstPlayer) {
    std::string green = makeMovie("long-green.avi", kGreen, 90);
    std::string blue = makeMovie("short-blue.avi", kBlue, 15);
    video->setKeepRatioEnabled(true);
    video->setURL(0, green);
    EXPECT_EQ(video->moviePlayer()->scalingMode(), MoviePlayerController::ScalingModeAspectFit);
    video->setFrame(20, 100, 160, 120);
    video->play();
    ASSERT_TRUE(waitFor([&] { return looksLike(pixelAt(100, 160), kGreen); }));
    MovieView* first = video->moviePlayer()->view();

    video->setURL(0, blue);
    EXPECT_FALSE(view->subviews().contains(first));
    EXPECT_EQ(view->subviews().views().size(), 1u);
    video->play();
    ASSERT_TRUE(waitForEvent(3));
    // No "stopped" from the first player; the second one played to its end.
    EXPECT_EQ(events, (std::vector<int>{0, 0, 1, 3}));
    // The view keeps the last picture; on a busy machine it may reach the
    // screen a frame after the end notice.
    EXPECT_TRUE(waitFor([&] { return looksLike(pixelAt(100, 160), kBlue); }));
}

// A URL source streams from an HTTP server.
TEST_F(VideoPlayerTest, AUrlSourcePlays) {
    std::string movie = makeMovie("short.avi", kGreen, 15);
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TestHttpServer server([&](const ServerRequest&) {
        ServerReply reply;
        reply.headers.push_back({"Content-Type", "video/x-msvideo"});
        reply.body = bytes;
        return reply;
    });
    video->setURL(1, "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.avi");
    EXPECT_EQ(video->moviePlayer()->player()->sourceType(), host::MoviePlayer::SourceType::Streaming);
    video->setFrame(20, 100, 160, 120);
    video->play();
    ASSERT_TRUE(waitForEvent(3));
    EXPECT_EQ(events, (std::vector<int>{0, 1, 3}));
}

// A missing file or an unreachable URL is logged and ends as "stopped", never
// "completed".
TEST_F(VideoPlayerTest, AMissingFileOrABadUrlStopsWithALogLine) {
    struct Case {
        const char* name;
        int source;
        std::string text;
    } cases[] = {
        {"missing file", 0, "no-such-movie.avi"},
        {"closed port", 1, "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/clip.avi"},
        {"not a movie", 0, (makeTempDir("not-a-movie") / "notes.avi").string()},
    };
    std::ofstream(cases[2].text) << "this is not a movie";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        testing::internal::CaptureStdout();
        video->setURL(c.source, c.text);
        video->play();
        bool stopped = waitForEvent(2);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(events, (std::vector<int>{0, 2}));
        EXPECT_NE(out.find("movie player: cannot play"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace ge::test
