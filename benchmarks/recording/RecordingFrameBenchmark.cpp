// Frame time of the game while a stage is played, with gameplay recording on
// (every frame read back and handed to the WebM encoder) and off.
//
// Peer: the same stage in the same run without recording. Blocks of frames with
// and without recording alternate, so that both see the same stretch of the stage
// and the same load on the machine; the ratio is what recording adds to a frame.
// The frames the encoder could not take in time are counted beside it.
//
//   recording_frame_benchmark [--frames N] [--rounds R] [--screen WxH]
// The game runs headless (SDL's offscreen driver, Mesa) in a throwaway home folder.
#include "AppController.h"
#include "AppDelegate.h"
#include "GameScene.h"
#include "PlatformBridge.h"
#include "ServiceClients.h"
#include "Util.h"
#include "foundation/AutoreleasePool.h"
#include "app/Director.h"
#include "platform/UserDefault.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

AppDelegate gApplication;

using Clock = std::chrono::steady_clock;

// Seconds that count refreshes of the main run loop take.
double timeRefreshes(int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) ge::host::RunLoop::main().runOnce();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Refreshes (untimed) until the recording has been written.
void waitForWrittenRecording(const std::string& previous) {
    for (int i = 0; i < 20000; ++i) {
        if (services::VideoRecordingClient::lastWritten().path != previous) return;
        ge::host::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    int rounds = 4;
    int width = 640, height = 1136;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--rounds R] [--screen WxH]\n", argv[0]);
            return 2;
        }
    }
    if (frames < 1 || rounds < 1 || width < 1 || height <= 480) {
        std::fprintf(stderr, "frames and rounds must be positive and the screen taller than 480 pixels\n");
        return 2;
    }

    // A home of its own: the user database, settings and recordings go there.
    std::string home = (std::filesystem::temp_directory_path() / "velloria-bench-XXXXXX").string();
    if (!mkdtemp(home.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("GE_RESOURCE_DIR", VELLORIA_RESOURCES, 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    int status = 0;
    {
        ge::AutoreleasePool pool("benchmark");
        ge::host::HostOptions options;
        options.mode = ge::host::HostOptions::Mode::Headless;
        options.screenWidth = width;
        options.screenHeight = height;
        options.contentScale = 2.0f;
        AppController controller;
        if (!ge::host::Window::open(options) || !controller.didFinishLaunching(options)) {
            std::fprintf(stderr, "the game did not start headless\n");
            status = 1;
        } else {
            Util::initUserData();
            Util::registUser(1, "00000000-0000-0000-0000-000000000001", "bench");
            ge::UserDefault::getInstance()->setIntegerForKey("stage", 1);
            ge::UserDefault::getInstance()->setIntegerForKey("checkpoint_no", 0);
            ge::UserDefault::getInstance()->flush();
            ge::Director::getInstance()->replaceScene(GameScene::createScene());
            timeRefreshes(60);

            double without = 0.0, with = 0.0;
            uint64_t offered = 0, recorded = 0;
            for (int round = 0; round < rounds; ++round) {
                without += timeRefreshes(frames);
                const std::string previous = services::VideoRecordingClient::lastWritten().path;
                startVideoRecording();
                with += timeRefreshes(frames);
                stopVideoRecording();
                waitForWrittenRecording(previous);
                services::VideoRecordingClient::Summary summary = services::VideoRecordingClient::lastWritten();
                if (summary.path != previous) {
                    offered += summary.framesOffered;
                    recorded += summary.framesRecorded;
                }
            }
            const double total = static_cast<double>(frames) * rounds;
            const double msWithout = without / total * 1000.0;
            const double msWith = with / total * 1000.0;
            std::printf("screen %d x %d, %d rounds of %d frames each way\n", width, height, rounds, frames);
            std::printf("frame time without recording (peer): %.3f ms\n", msWithout);
            std::printf("frame time with recording:          %.3f ms\n", msWith);
            std::printf("ratio with / without:               %.2f\n", msWithout > 0 ? msWith / msWithout : 0.0);
            std::printf("frames recorded: %llu of %llu (%.1f%%; the rest were left out, not waited for)\n",
                        static_cast<unsigned long long>(recorded), static_cast<unsigned long long>(offered),
                        offered ? 100.0 * static_cast<double>(recorded) / static_cast<double>(offered) : 0.0);
            controller.willTerminate();
        }
        services::reset();
        ge::host::Window::close();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
