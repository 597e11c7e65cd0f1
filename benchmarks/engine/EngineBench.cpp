// The engine's side of the benchmarks, on the headless host exactly as the game
// runs there: the platform view over the 640 x 1136 device screen, the director
// turned by the display link on the main run loop, the virtual clock.
//
//   engine_bench sprites COUNT FRAMES WARMUP [batch]
//       COUNT moving 32 x 32 sprites (children of the scene, or of one sprite
//       batch node), CPU and wall time per frame
//   engine_bench startup
//       the game's launch, as its program entry runs it, to the first frame; then
//       on until GStreamer's start, which the launch begins beside itself, is done
//   engine_bench sheets
//       the game's loading of its eleven sprite sheets
//   engine_bench stage INDEX FRAMES WARMUP [SAVE_DIR]
//       the game launched and GStreamer's start waited for, then stage INDEX
//       played (StagePlay.h): after its READY/GO countdown, with the taps of its
//       kept schedule (BENCH_TAPS/stageNN-start.taps) so that the runners jump,
//       WARMUP frames of play, then CPU and wall per frame over FRAMES more; peak
//       memory from the stage's entry
//   engine_bench title SECONDS [SAVE_DIR]
//       the game from its launch for that many seconds of frames, and on until
//       GStreamer's start is done (for peak memory, sampled every 20 ms)
//
// CPU and memory count the processes the game starts with its own (BenchCommon.h):
// on a first launch (an empty XDG_CACHE_HOME) GStreamer builds its plugin registry
// in a child process. Peak memory is resident, proportional and private
// (/proc/PID/smaps_rollup of the process and its descendants, sampled together
// every 30 frames of a stage, the sample with the most resident kept). With
// GE_NO_RECORDING=1 in the environment the game records no gameplay and does not
// start GStreamer.
//
// With SAVE_DIR every 60th frame is saved there as frame-NNNN.png (counted from
// the stage's scene, or from the launch), to compare pictures between builds.
// Every present is followed by glFinish. One "BENCH ..." line reports.
#include "AppController.h"
#include "AppDelegate.h"
#include "BenchCommon.h"
#include "RootViewController.h"
#include "StagePlay.h"
#include "Util.h"
#include "content/Sprite.h"
#include "content/SpriteBatchNode.h"
#include "foundation/AutoreleasePool.h"
#include "app/Director.h"
#include "platform/FileUtils.h"
#include "platform/GL.h"
#include "platform/GLView.h"
#include "platform/host/DrawableLayer.h"
#include "platform/host/HostOptions.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "renderer/Renderer.h"
#include "scenegraph/Scene.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" unsigned long benchDrawCalls(void);

namespace {

// The one application object, made before the program entry runs, as in the game's own.
AppDelegate gApplication;

std::string resources() {
    const char* dir = std::getenv("BENCH_RESOURCES");
    return dir ? dir : "Resources";
}

ge::host::HostOptions headlessOptions() {
    ge::host::HostOptions options;
    options.mode = ge::host::HostOptions::Mode::Headless;
    options.screenWidth = bench::kScreenWidth;
    options.screenHeight = bench::kScreenHeight;
    options.contentScale = 2.0f;
    return options;
}

void present(int refreshes = 1) {
    for (int i = 0; i < refreshes; ++i) ge::host::RunLoop::main().runOnce();
    glFinish();
}

void saveFrame(ge::host::DrawableLayer* layer, const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%04d.png", frame);
    layer->savePresentedFrame(dir + name);
}

// The engine set up as the game sets it up, without the game: the GL view with
// the game's context attributes, content scale 2, the 320 x 568 design size
// stretched over the screen, the 2-D projection without depth test.
class Engine {
  public:
    bool open() {
        if (!ge::host::Window::open(headlessOptions())) return false;
        ge::GLView::setGLContextAttrs({8, 8, 8, 8, 0, 0});
        ge::GLViewImpl::convertAttrs();
        view_ = GEEAGLView::viewWithFrame(ge::Rect(0, 0, 320, 568), ge::GLViewImpl::pixelFormat(),
                                          ge::GLViewImpl::depthFormat(), false, nullptr, false, 0);
        if (!view_) return false;
        view_->retain();
        view_->setContentScaleFactor(2.0f);
        view_->addToWindow();
        ge::GLViewImpl* glview = ge::GLViewImpl::createWithEAGLView(view_);
        if (!glview) return false;
        director_ = ge::Director::getInstance();
        director_->setOpenGLView(glview);
        director_->setContentScaleFactor(2.0f);
        glview->setDesignResolutionSize(320, 568, ge::ResolutionPolicy::EXACT_FIT);
        director_->setProjection(ge::Director::Projection::_2D);
        director_->setDepthTest(false);
        return true;
    }

    void run(ge::Scene* scene) {
        director_->runWithScene(scene);
        GEDirectorCaller::sharedDirectorCaller()->startMainLoop();
    }

    void close() {
        director_->end();
        director_->mainLoop();
        GEDirectorCaller::destroy();
        if (view_) view_->release();
        ge::host::Window::close();
    }

    ge::Director* director() const { return director_; }

  private:
    GEEAGLView* view_ = nullptr;
    ge::Director* director_ = nullptr;
};

int sprites(int count, int frames, int warmup, bool batch) {
    ge::AutoreleasePool pool("sprites");
    Engine engine;
    if (!engine.open()) return 1;
    const std::string image = resources() + "/" + bench::kSpriteImage;
    ge::Scene* scene = ge::Scene::create();
    std::vector<ge::Sprite*> sprites;
    sprites.reserve(static_cast<size_t>(count));
    ge::SpriteBatchNode* batchNode = nullptr;
    if (batch) {
        batchNode = ge::SpriteBatchNode::create(image, count);
        if (!batchNode) return 1;
        scene->addChild(batchNode);
    }
    for (int i = 0; i < count; ++i) {
        ge::Sprite* sprite =
            batch ? ge::Sprite::createWithTexture(batchNode->getTexture()) : ge::Sprite::create(image);
        if (!sprite) return 1;
        if (batch) {
            batchNode->addChild(sprite);
        } else {
            scene->addChild(sprite);
        }
        sprites.push_back(sprite);
    }
    auto place = [&](int frame) {
        for (int i = 0; i < count; ++i) {
            float x = 0, y = 0;
            bench::spriteAt(i, frame, &x, &y);
            sprites[static_cast<size_t>(i)]->setPosition(x / 2, y / 2);
        }
    };
    engine.run(scene);
    for (int f = 0; f < warmup; ++f) {
        place(f);
        present();
    }
    const unsigned long draws = benchDrawCalls();
    const double cpu = bench::processTreeCpu(), wall = bench::wall();
    for (int f = 0; f < frames; ++f) {
        place(warmup + f);
        present();
    }
    const double cpuPerFrame = (bench::processTreeCpu() - cpu) / frames;
    const double wallPerFrame = (bench::wall() - wall) / frames;
    const double drawsPerFrame = static_cast<double>(benchDrawCalls() - draws) / frames;
    std::printf("BENCH cpu_ms=%.4f wall_ms=%.4f draws=%.2f batches=%ld\n", cpuPerFrame * 1e3, wallPerFrame * 1e3,
                drawsPerFrame, static_cast<long>(engine.director()->getRenderer()->getDrawnBatches()));
    std::fflush(stdout);
    engine.close();
    return 0;
}

int sheets() {
    ge::AutoreleasePool pool("sheets");
    Engine engine;
    if (!engine.open()) return 1;
    ge::FileUtils::getInstance()->setSearchResolutionsOrder({"HD"});
    glFinish();
    const double cpu = bench::processCpu(), wall = bench::wall();
    AppDelegate::loadSpriteSheets();
    glFinish();
    std::printf("BENCH cpu_ms=%.3f wall_ms=%.3f\n", (bench::processCpu() - cpu) * 1e3, (bench::wall() - wall) * 1e3);
    std::fflush(stdout);
    engine.close();
    return 0;
}

// The game launched as its program entry launches it, headless.
class Game {
  public:
    bool launch() {
        const ge::host::HostOptions options = headlessOptions();
        if (!ge::host::Window::open(options)) return false;
        window_ = ge::host::Window::instance();
        window_->setApplicationDelegate(&controller_);
        launched_ = controller_.didFinishLaunching(options);
        return launched_;
    }

    ge::host::DrawableLayer* layer() { return controller_.viewController()->view()->layer(); }

    void end() {
        if (launched_) controller_.willTerminate();
        window_->setApplicationDelegate(nullptr);
        ge::host::Window::close();
    }

  private:
    AppController controller_;
    ge::host::Window* window_ = nullptr;
    bool launched_ = false;
};

// Whether GStreamer's plugin registry is in the cache folder (XDG_CACHE_HOME, where
// GStreamer keeps it unless GST_REGISTRY names another file): absent at the
// launch, GStreamer builds it, as on a player's first launch.
bool registryCached() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (!cache) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(cache) + "/gstreamer-1.0", error)) {
        if (entry.path().filename().string().rfind("registry.", 0) == 0) return true;
    }
    return false;
}

// CPU to the first frame, and CPU of the whole launch: the start-up's CPU counts
// the processes the launch started (GStreamer's plugin scanner on a first launch)
// as far as they have run by the first frame; the launch's counts them to their
// end, when GStreamer's start (begun beside the launch) is done.
int startup() {
    ge::AutoreleasePool pool("main");
    const bool firstLaunch = !registryCached();
    Game game;
    if (!game.launch()) return 1;
    while (game.layer()->presentCount() == 0) ge::host::RunLoop::main().runOnce();
    glFinish();
    const double cpu = bench::cpuSinceStart(), wall = bench::wallSinceSpawn();
    const bench::ChildrenCpu children = bench::childrenCpu();
    bench::waitForGStreamerStart();
    const double launchCpu = bench::cpuSinceStart();
    const bench::ChildrenCpu launchChildren = bench::childrenCpu();
    std::printf("BENCH cpu_ms=%.3f wall_ms=%.3f children_cpu_ms=%.3f children_running=%d launch_cpu_ms=%.3f "
                "launch_children_cpu_ms=%.3f first_launch=%d registry_built=%d\n",
                (cpu + children.seconds) * 1e3, wall * 1e3, children.seconds * 1e3, children.running,
                (launchCpu + launchChildren.seconds) * 1e3, launchChildren.seconds * 1e3, firstLaunch ? 1 : 0,
                firstLaunch && registryCached() ? 1 : 0);
    std::fflush(stdout);
    game.end();
    return 0;
}

// The launch and the title's frames, and on until GStreamer's start (begun beside
// the launch; on a first launch it builds the plugin registry in a child process)
// is done; the memory sampled on a thread of its own from before the launch.
int title(int seconds, const std::string& saveDir) {
    ge::AutoreleasePool pool("main");
    bench::MemorySampler sampler;
    Game game;
    if (!game.launch()) return 1;
    const int frames = seconds * 60;
    for (int f = 0; f < frames; ++f) {
        present();
        if (!saveDir.empty() && f % 60 == 59) saveFrame(game.layer(), saveDir, f + 1);
    }
    bench::waitForGStreamerStart();
    const bench::PeakMemory memory = sampler.stop();
    std::printf("BENCH frames=%d%s\n", frames, memory.figures().c_str());
    std::fflush(stdout);
    game.end();
    return 0;
}

int stage(int index, int frames, int warmup, const std::string& saveDir) {
    ge::AutoreleasePool pool("main");
    bench::StagePlay play;
    const char* tapsDir = std::getenv("BENCH_TAPS");
    std::string error;
    if (!play.load(tapsDir ? tapsDir : "tools/stagegen/taps", index, error)) {
        std::fprintf(stderr, "engine_bench: %s\n", error.c_str());
        return 1;
    }
    Game game;
    if (!game.launch()) return 1;
    bench::PeakMemory memory;
    present();
    // The launch's GStreamer start (on a first launch, the plugin registry built by
    // a child process) ends before the stage, so that play is measured alone: the
    // title run measures the launch.
    bench::waitForGStreamerStart();
    // What the title does on a first start, then the stage as stage select starts it.
    Util::initUserData();
    if (!play.enter()) return 1;
    int frame = 0;
    auto step = [&]() {
        present();
        ++frame;
        if (frame % 30 == 0) memory.sample();
        if (!saveDir.empty() && frame % 60 == 0) saveFrame(game.layer(), saveDir, frame);
    };
    // The READY/GO countdown: nothing is measured until play begins.
    if (!play.runCountdown(step)) {
        std::fprintf(stderr, "engine_bench: play did not begin\n");
        return 1;
    }
    for (int f = 0; f < warmup; ++f) step();
    const unsigned long draws = benchDrawCalls();
    const double cpu = bench::processCpu(), wall = bench::wall();
    const double childCpu = bench::childrenCpu().seconds;
    for (int f = 0; f < frames; ++f) step();
    const double childCpuPerFrame = (bench::childrenCpu().seconds - childCpu) / frames;
    const double cpuPerFrame = (bench::processCpu() - cpu) / frames + childCpuPerFrame;
    const double wallPerFrame = (bench::wall() - wall) / frames;
    const double drawsPerFrame = static_cast<double>(benchDrawCalls() - draws) / frames;
    memory.sample();
    std::printf("BENCH cpu_ms=%.4f children_cpu_ms=%.4f wall_ms=%.4f draws=%.2f play_frames=%d playing=%d "
                "taps_done=%zu%s\n",
                cpuPerFrame * 1e3, childCpuPerFrame * 1e3, wallPerFrame * 1e3, drawsPerFrame, play.playFrames(),
                play.playing() ? 1 : 0, play.tapsDone(), memory.figures().c_str());
    std::fflush(stdout);
    game.end();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    auto arg = [&](int i) -> const char* { return argc > i ? argv[i] : nullptr; };
    if (mode == "sprites") {
        return sprites(bench::intArg(arg(2), 1000), bench::intArg(arg(3), 120), bench::intArg(arg(4), 20),
                       arg(5) && std::string(arg(5)) == "batch");
    }
    if (mode == "startup") return startup();
    if (mode == "sheets") return sheets();
    if (mode == "stage") {
        return stage(bench::intArg(arg(2), 1), bench::intArg(arg(3), 120), bench::intArg(arg(4), 60),
                     arg(5) ? arg(5) : "");
    }
    if (mode == "title") return title(bench::intArg(arg(2), 10), arg(3) ? arg(3) : "");
    std::fprintf(stderr,
                 "usage: engine_bench sprites COUNT FRAMES WARMUP [batch] | startup | sheets |\n"
                 "       stage INDEX FRAMES WARMUP [SAVE_DIR] | title SECONDS [SAVE_DIR]\n");
    return 2;
}
