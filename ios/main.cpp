#include "foundation/AutoreleasePool.h"
#include "foundation/Director.h"
#include "foundation/Log.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/host/ApplicationMain.h"
#include "platform/ios/GEDirectorCaller.h"
#include "scenegraph/Scene.h"

#include <vector>

namespace {

// Until the game's own screens exist, the program runs the engine's frame loop on
// an empty scene: the display link drives the director once per refresh.
class LoopDelegate : public ge::host::ApplicationDelegate {
  public:
    bool didFinishLaunching(const ge::host::HostOptions& options) override {
        ge::Director* director = ge::Director::getInstance();
        if (!director) return false;
        director->runWithScene(ge::Scene::create());
        GEDirectorCaller::sharedDirectorCaller()->startMainLoop();
        return true;
    }

    void willTerminate() override {
        GEDirectorCaller::destroy();
        if (ge::Director* director = ge::Director::getInstanceIfExists()) {
            ge::log("velloria: ending after %u frames", director->getTotalFrames());
            director->end();
            director->mainLoop();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    ge::log("velloria on %s", "ge 3.5");
    // Nothing is presented yet, so a headless run saves no frame unless asked to.
    std::vector<const char*> args{argv[0], "--screenshot", ""};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);

    LoopDelegate delegate;
    int status = ge::host::applicationMain(static_cast<int>(args.size()), args.data(), delegate);
    ge::ScriptEngineManager::destroyInstance();
    ge::PoolManager::destroyInstance();
    return status;
}
