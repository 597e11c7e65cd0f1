#include "BuyCoinLayer.h"
#include "GameScene.h"
#include "PlatformBridge.h"
#include "ServiceClients.h"
#include "StageLayer.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "Util.h"
#include "content/MenuItemSprite.h"
#include "game/ButtonFinder.h"
#include "game/LaunchedGame.h"
#include "platform/host/Folders.h"
#include "support/LockHoldingProcess.h"
#include "support/TestEnvironment.h"
#include "support/VideoFiles.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using game::test::ButtonFinder;
using services::VideoRecordingClient;

// The game launched headless on a small screen (the encoder's work grows with
// it), a registered player and a stage just made: the stage starts its recording,
// which takes its first frame at the next refresh.
class VideoRecordingTest : public game::test::LaunchedGame {
  protected:
    void SetUp() override {
        LaunchedGame::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::remove_all(VideoRecordingClient::recordingsDirectory());
        beforeLaunch();
        Util::initUserData();
        Util::registUser(1, "00000000-0000-0000-0000-000000000001", "runner");
        ASSERT_TRUE(launch(320, 568));
        settings()->setIntegerForKey("stage", 1);
        settings()->setIntegerForKey("checkpoint_no", 0);
        settings()->flush();
        director()->replaceScene(GameScene::createScene());
    }
    void TearDown() override {
        LaunchedGame::TearDown();
        std::filesystem::remove_all(VideoRecordingClient::recordingsDirectory());
    }

    // Refreshes until the condition holds (the encoder and the player work on their
    // own threads, so each refresh also gives them a moment); whether it did.
    static bool refreshUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    static bool written(const std::string& previous = "") {
        const std::string path = VideoRecordingClient::lastWritten().path;
        return !path.empty() && path != previous;
    }

    GEEAGLView* view() { return controller.viewController()->view(); }

    // What the recordings folder holds when the game starts.
    virtual void beforeLaunch() {}

    // The names in the recordings folder that end in the suffix.
    static std::vector<std::string> namesEndingIn(const std::string& suffix) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(VideoRecordingClient::recordingsDirectory())) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(VideoRecordingTest, AStageRunBecomesAPlayableWebMOfItsFramesAndTheFrameLoopKeepsItsPace) {
    constexpr int kRefreshes = 90;
    EXPECT_TRUE(VideoRecordingClient::isRecording()) << "the stage records itself";
    const unsigned framesBefore = director()->getTotalFrames();
    tick(kRefreshes);
    EXPECT_EQ(director()->getTotalFrames() - framesBefore, static_cast<unsigned>(kRefreshes))
        << "one frame per refresh while recording";
    stopVideoRecording();
    EXPECT_FALSE(VideoRecordingClient::isRecording());
    ASSERT_TRUE(refreshUntil([] { return written(); }));

    VideoRecordingClient::Summary summary = VideoRecordingClient::lastWritten();
    // The first drawn frame, then every second one: a 30 frames a second recording of a 60 Hz game.
    static_assert(VideoRecordingClient::kFrameInterval == 2 && VideoRecordingClient::kFrameRate == 30);
    EXPECT_EQ(summary.framesOffered, static_cast<uint64_t>((kRefreshes + 1) / 2))
        << "every second drawn frame reached the recorder";
    EXPECT_GE(summary.framesRecorded, 1u);
    EXPECT_EQ(summary.path, VideoRecordingClient::lastRecordingPath());
    EXPECT_EQ(std::filesystem::path(summary.path).parent_path(),
              std::filesystem::path(ge::host::Folders::documentsDirectory()) / "recordings");

    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(summary.path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.codec, "video/x-vp8");
    // Encoded at half the frame's size.
    EXPECT_EQ(info.width, view()->getWidth() / 2);
    EXPECT_EQ(info.height, view()->getHeight() / 2);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 284);
    EXPECT_EQ(info.pictures, static_cast<int>(summary.framesRecorded));
    // The frames keep the times they were drawn at, each lasting a 30th of a second:
    // the recording lasts as long as the run.
    EXPECT_LE(info.seconds, kRefreshes / 60.0 + 0.05);
    if (summary.framesRecorded == summary.framesOffered) {
        EXPECT_NEAR(info.seconds, kRefreshes / 60.0, 0.05);
    }

    // The recording shows the game's picture: the sky of the first rows.
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    ASSERT_TRUE(ge::test::firstVideoPicture(summary.path, picture, width, height));
    ASSERT_EQ(width, 160);
}

TEST_F(VideoRecordingTest, TheReplayPausesTheGameShowsTheRunWithItsScoreAndCompletes) {
    tick(60);
    stopVideoRecording();
    ASSERT_TRUE(refreshUntil([] { return written(); }));
    const std::string path = VideoRecordingClient::lastWritten().path;

    playLastRecording("42");
    ASSERT_TRUE(refreshUntil([] { return VideoRecordingClient::isViewerShown(); }));
    EXPECT_TRUE(director()->isPaused()) << "the game waits while its replay shows";
    // The video is drawn over each presented frame: the paused game still presents every refresh.
    const unsigned framesBefore = director()->getTotalFrames();
    tick(6);
    EXPECT_EQ(director()->getTotalFrames() - framesBefore, 6u);
    EXPECT_EQ(VideoRecordingClient::lastRecordingPath(), path);
    ASSERT_TRUE(refreshUntil([] { return !VideoRecordingClient::isViewerShown(); }));
    EXPECT_EQ(VideoRecordingClient::lastViewerEnd(), VideoRecordingClient::ViewerEnd::Completed);
    EXPECT_FALSE(director()->isPaused());

    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.comment, "score=42");
    EXPECT_EQ(info.pictures, static_cast<int>(VideoRecordingClient::lastWritten().framesRecorded));
}

TEST_F(VideoRecordingTest, AReplayAskedForWhileRecordingShowsThatRunOnceWrittenAndATapClosesIt) {
    tick(30);
    playLastRecording("7");
    EXPECT_FALSE(VideoRecordingClient::isRecording());
    ASSERT_TRUE(refreshUntil([] { return VideoRecordingClient::isViewerShown(); }));
    const std::string path = VideoRecordingClient::lastWritten().path;
    EXPECT_EQ(ge::test::inspectVideoFile(path).comment, "score=7");

    // A tap anywhere on the replay closes it; the game does not see the tap.
    std::vector<ge::host::HostTouch> touch = {{5, 80.0f, 140.0f}};
    view()->touchesBegan(touch);
    view()->touchesEnded(touch);
    ASSERT_TRUE(refreshUntil([] { return !VideoRecordingClient::isViewerShown(); }));
    EXPECT_EQ(VideoRecordingClient::lastViewerEnd(), VideoRecordingClient::ViewerEnd::Closed);
    EXPECT_FALSE(director()->isPaused());
}

TEST_F(VideoRecordingTest, OnlyTheNewestRecordingsAreKeptAndOtherFilesAreLeftAlone) {
    const std::string folder = VideoRecordingClient::recordingsDirectory();
    std::filesystem::create_directories(folder);
    for (int day = 1; day <= VideoRecordingClient::kKeptRecordings; ++day) {
        std::ofstream(folder + "/velloria-2001010" + std::to_string(day) + "-120000-000.webm") << "old";
    }
    std::ofstream(folder + "/notes.txt") << "mine";
    tick(10);
    // A new recording in place of the stage's: the stage's is written first.
    startVideoRecording();
    ASSERT_TRUE(refreshUntil([] { return written(); }));
    const std::string first = VideoRecordingClient::lastWritten().path;
    EXPECT_EQ(VideoRecordingClient::lastWritten().framesOffered, 5u) << "every second one of the 10 drawn frames";
    EXPECT_TRUE(VideoRecordingClient::isRecording());
    tick(10);
    stopVideoRecording();
    ASSERT_TRUE(refreshUntil([&first] { return written(first); }));

    int recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".webm") ++recordings;
    }
    EXPECT_EQ(recordings, VideoRecordingClient::kKeptRecordings);
    EXPECT_FALSE(std::filesystem::exists(folder + "/velloria-20010101-120000-000.webm")) << "the oldest went";
    EXPECT_FALSE(std::filesystem::exists(folder + "/velloria-20010102-120000-000.webm"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/velloria-20010103-120000-000.webm"));
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(VideoRecordingClient::lastWritten().path));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
}

// A run killed while it wrote a recording (or a copy taking the score) left the
// unfinished file behind under its temporary name. Another copy of the game,
// running on the same folders, is writing one of its own.
class LeftoverRecordingTest : public VideoRecordingTest {
  protected:
    static constexpr const char* kWrittenElsewhere = "velloria-20010104-120000-000.webm.part";

    void beforeLaunch() override {
        const std::string folder = VideoRecordingClient::recordingsDirectory();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/velloria-20010101-120000-000.webm.part") << "cut off";
        std::ofstream(folder + "/velloria-20010102-120000-000-2.webm.part") << "cut off";
        std::ofstream(folder + "/velloria-20010103-120000-000.webm") << "finished";
        std::ofstream(folder + "/velloria-20010103-120000-000.webm.part") << "its copy, cut off";
        std::ofstream(folder + "/notes.webm.part") << "mine";
        otherCopy = std::make_unique<ge::test::LockHoldingProcess>(folder + "/" + kWrittenElsewhere);
        ASSERT_TRUE(otherCopy->holdsLock());
    }

    std::unique_ptr<ge::test::LockHoldingProcess> otherCopy;
};

// The next start removes those leftovers, and nothing else: a finished recording
// and other files stay, and so do the recordings still being written, by the
// other copy or by the run itself when the client starts again. Once the other
// copy has been killed, what it left goes at the next start.
TEST_F(LeftoverRecordingTest, TheNextStartRemovesUnfinishedRecordingsButNotTheOnesBeingWritten) {
    const std::string folder = VideoRecordingClient::recordingsDirectory();
    EXPECT_EQ(namesEndingIn(".part"), (std::vector<std::string>{"notes.webm.part", kWrittenElsewhere}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/velloria-20010103-120000-000.webm"));

    // The stage's recording is being written under its temporary name.
    auto beingWritten = [] {
        std::vector<std::string> names;
        for (const std::string& name : namesEndingIn(".webm.part")) {
            if (name.rfind("velloria-", 0) == 0 && name.rfind("velloria-2001", 0) != 0) names.push_back(name);
        }
        return names;
    };
    ASSERT_TRUE(refreshUntil([&] { return !beingWritten().empty(); }));
    ASSERT_TRUE(VideoRecordingClient::isRecording());
    const std::vector<std::string> ours = beingWritten();
    ASSERT_EQ(ours.size(), 1u);
    VideoRecordingClient::start(&controller);
    EXPECT_EQ(namesEndingIn(".part"), (std::vector<std::string>{"notes.webm.part", kWrittenElsewhere, ours[0]}));
    otherCopy->kill();
    VideoRecordingClient::start(&controller);
    EXPECT_EQ(namesEndingIn(".part"), (std::vector<std::string>{"notes.webm.part", ours[0]}));

    tick(10);
    stopVideoRecording();
    ASSERT_TRUE(refreshUntil([] { return written(); }));
    EXPECT_EQ(std::filesystem::path(VideoRecordingClient::lastWritten().path).filename().string() + ".part", ours[0]);
    EXPECT_TRUE(std::filesystem::exists(VideoRecordingClient::lastWritten().path));
    EXPECT_GT(VideoRecordingClient::lastWritten().framesRecorded, 0u);
}

// The game program built beside the test programs.
std::filesystem::path gameProgram() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "velloria";
}

// A second copy of the game started on the same folders while this one records
// a stage: this one's recording is finished and kept.
TEST_F(VideoRecordingTest, ASecondCopyOfTheGameLeavesTheRecordingBeingWritten) {
    ASSERT_TRUE(std::filesystem::exists(gameProgram())) << gameProgram();
    // The stage's recording is being written under its temporary name.
    ASSERT_TRUE(refreshUntil([] {
        return std::filesystem::exists(VideoRecordingClient::recordingsDirectory()) &&
               !namesEndingIn(".webm.part").empty();
    }));
    const std::string part = namesEndingIn(".webm.part")[0];

    const std::filesystem::path log = ge::test::makeTempDir("second-copy") / "out.txt";
    const pid_t other = ge::test::spawnProgram({gameProgram().string(), "--headless", "--seconds", "0.1"}, log,
                                               ge::test::environmentWithout({}));
    ASSERT_GT(other, 0);
    // This copy goes on playing while the other one starts and ends.
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (waitpid(other, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(other, SIGKILL);
            waitpid(other, &status, 0);
            break;
        }
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string out = ge::test::readWholeFile(log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("left " + VideoRecordingClient::recordingsDirectory() + "/" + part + ", which is being written"),
              std::string::npos)
        << out;

    tick(10);
    stopVideoRecording();
    ASSERT_TRUE(refreshUntil([] { return !VideoRecordingClient::isWriting(); }));
    ASSERT_TRUE(written());
    EXPECT_EQ(std::filesystem::path(VideoRecordingClient::lastWritten().path).filename().string() + ".part", part);
    ge::test::VideoFileInfo info = ge::test::inspectVideoFile(VideoRecordingClient::lastWritten().path);
    ASSERT_TRUE(info.playable) << info.error;
    EXPECT_EQ(info.pictures, static_cast<int>(VideoRecordingClient::lastWritten().framesRecorded));
}

// A recordings folder that cannot be made (a file has its name): the stage's
// recording fails as it starts, and once stopped it is no longer waited for, so
// that a replay asked for afterwards is answered.
TEST_F(VideoRecordingTest, ARecordingThatCannotBeWrittenIsNotWaitedFor) {
    std::ofstream(VideoRecordingClient::recordingsDirectory()) << "in the way";
    tick(10);
    stopVideoRecording();
    ASSERT_TRUE(refreshUntil([] { return !VideoRecordingClient::isWriting(); }));
    EXPECT_FALSE(written());
    playLastRecording("5");
    tick(5);
    EXPECT_FALSE(VideoRecordingClient::isViewerShown());
    EXPECT_FALSE(director()->isPaused());
    std::filesystem::remove(VideoRecordingClient::recordingsDirectory());
}

TEST_F(VideoRecordingTest, NothingToReplayLeavesTheGameRunning) {
    // Before the stage's first frame nothing has been recorded.
    stopVideoRecording();
    playLastRecording("3");
    tick(5);
    EXPECT_FALSE(VideoRecordingClient::isViewerShown());
    EXPECT_FALSE(director()->isPaused());
    EXPECT_FALSE(VideoRecordingClient::isRecording());
}

// GE_NO_RECORDING=1 (the benchmarks' switch): a stage starts no recording.
TEST_F(VideoRecordingTest, SwitchedOffByTheEnvironmentAStageRecordsNothing) {
    // The fixture's stage runs first (and records), then a new one starts switched off.
    tick(2);
    stopVideoRecording();
    setenv("GE_NO_RECORDING", "1", 1);
    director()->replaceScene(GameScene::createScene());
    tick(10);
    const bool recording = VideoRecordingClient::isRecording();
    unsetenv("GE_NO_RECORDING");
    EXPECT_FALSE(recording);
}

// How a stage is left: its recording ends then, is written, and the folder is
// pruned to the newest recordings, whichever way the player went.
enum class Leave { ResultThenStageSelect, ResultThenCoinShop, PauseThenTitle, Retry, ProgramEnd };

std::ostream& operator<<(std::ostream& out, Leave leave) {
    switch (leave) {
        case Leave::ResultThenStageSelect:
            return out << "the result popup, then back to the stage select";
        case Leave::ResultThenCoinShop:
            return out << "the result popup, then the coin shop";
        case Leave::PauseThenTitle:
            return out << "pause, then back to the title";
        case Leave::Retry:
            return out << "retry from the result popup";
        case Leave::ProgramEnd:
            return out << "the program ending";
    }
    return out;
}

class LeavingAStageTest : public VideoRecordingTest, public testing::WithParamInterface<Leave> {
  protected:
    static int recordingsInFolder() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(VideoRecordingClient::recordingsDirectory())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("velloria-", 0) == 0 && entry.path().extension() == ".webm") ++count;
        }
        return count;
    }
    static ge::MenuItemSprite* resultButton(GameScene* game, const char* frame) {
        game->getStageLayer()->showResultOver(StageLayer::kResultGameOver);
        return ButtonFinder::byFrame(game->getChildByTag(StageLayer::kTagResultModal), frame);
    }
};

TEST_P(LeavingAStageTest, EndsItsRecordingAndLeavesAtMostTheKeptNumber) {
    const Leave leave = GetParam();
    const std::string folder = VideoRecordingClient::recordingsDirectory();
    std::filesystem::create_directories(folder);
    for (int day = 1; day <= VideoRecordingClient::kKeptRecordings; ++day) {
        std::ofstream(folder + "/velloria-2001010" + std::to_string(day) + "-120000-000.webm") << "old";
    }
    tick(30);
    ASSERT_TRUE(VideoRecordingClient::isRecording());
    GameScene* game = ButtonFinder::running<GameScene>();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->getStageLayer(), nullptr);

    switch (leave) {
        case Leave::ResultThenStageSelect: {
            // Sooner than the popup's own stop, a few seconds on.
            ge::MenuItemSprite* back = resultButton(game, "button_return.png");
            ASSERT_NE(back, nullptr);
            tick(10);
            back->activate();
            break;
        }
        case Leave::ResultThenCoinShop: {
            // The shop is pushed over the stage, which waits paused below it.
            ge::MenuItemSprite* shop = resultButton(game, "button_gold.png");
            ASSERT_NE(shop, nullptr);
            tick(10);
            shop->activate();
            break;
        }
        case Leave::PauseThenTitle: {
            ge::MenuItemSprite* pause = ButtonFinder::byFrame(game, "button_stop.png");
            ASSERT_NE(pause, nullptr);
            pause->activate();
            tick(5);
            ge::MenuItemSprite* title =
                ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(3));
            ASSERT_NE(title, nullptr);
            title->activate();
            break;
        }
        case Leave::Retry: {
            ge::MenuItemSprite* retry = resultButton(game, "button_retry.png");
            ASSERT_NE(retry, nullptr);
            retry->activate();
            break;
        }
        case Leave::ProgramEnd:
            controller.willTerminate();
            launched = false;
            EXPECT_FALSE(VideoRecordingClient::isRecording());
            EXPECT_EQ(recordingsInFolder(), VideoRecordingClient::kKeptRecordings)
                << "the recording finished at exit is pruned with the rest";
            EXPECT_FALSE(std::filesystem::exists(folder + "/velloria-20010101-120000-000.webm"));
            EXPECT_TRUE(std::filesystem::exists(folder + "/velloria-20010102-120000-000.webm"));
            return;
    }

    // Past the fade into the next screen, and until the stage's recording is written
    // (a bounded wait: a recording that runs on is never written).
    tick(90);
    for (int i = 0; i < 1000 && !(written() && !VideoRecordingClient::isWriting()); ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(written() && !VideoRecordingClient::isWriting()) << "the stage's recording was not written";
    if (leave == Leave::Retry) {
        EXPECT_NE(ButtonFinder::running<GameScene>(), nullptr);
        EXPECT_NE(ButtonFinder::running<GameScene>(), game) << "a new run";
        EXPECT_TRUE(VideoRecordingClient::isRecording()) << "the new run records itself";
    } else if (leave == Leave::ResultThenCoinShop) {
        EXPECT_NE(ButtonFinder::running<BuyCoinLayer>(), nullptr);
        EXPECT_FALSE(VideoRecordingClient::isRecording()) << "the recording went on into the shop";
    } else {
        EXPECT_EQ(ButtonFinder::running<GameScene>(), nullptr) << "the stage was left";
        EXPECT_FALSE(VideoRecordingClient::isRecording()) << "the recording outlived its stage";
    }
    const VideoRecordingClient::Summary summary = VideoRecordingClient::lastWritten();
    EXPECT_TRUE(std::filesystem::exists(summary.path));
    EXPECT_LT(summary.framesOffered, 150u) << "the recording went on after the stage";
    EXPECT_EQ(recordingsInFolder(), VideoRecordingClient::kKeptRecordings);
}

INSTANTIATE_TEST_SUITE_P(Paths, LeavingAStageTest,
                         testing::Values(Leave::ResultThenStageSelect, Leave::ResultThenCoinShop,
                                         Leave::PauseThenTitle, Leave::Retry, Leave::ProgramEnd));

}  // namespace
