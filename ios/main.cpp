#include "foundation/AutoreleasePool.h"
#include "foundation/Director.h"
#include "foundation/Log.h"
#include "foundation/ScriptEngineManager.h"
#include "platform/GLView.h"
#include "platform/host/ApplicationMain.h"
#include "platform/host/Window.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"

#include <vector>

namespace {

// Until the game's own screens exist, the program runs the engine's frame loop on
// a scene holding one colour layer in the game's sky colour: the display link
// drives the director once per refresh, and the platform view over the whole
// device screen shows what it draws.
class LoopDelegate : public ge::host::ApplicationDelegate {
  public:
    bool didFinishLaunching(const ge::host::HostOptions& options) override {
        // The game's context attributes: 8 bits per colour channel, 24-bit depth, 8-bit stencil.
        ge::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        ge::GLViewImpl::convertAttrs();
        const ge::host::DeviceScreen& screen = ge::host::Window::instance()->screen();
        GEEAGLView* view = GEEAGLView::viewWithFrame(ge::Rect(0, 0, screen.pointWidth(), screen.pointHeight()),
                                                     ge::GLViewImpl::pixelFormat(), ge::GLViewImpl::depthFormat(),
                                                     false, nullptr, false, 0);
        if (!view) return false;
        view->addToWindow();
        ge::GLViewImpl* glview = ge::GLViewImpl::createWithEAGLView(view);
        ge::Director* director = ge::Director::getInstance();
        if (!director || !glview) return false;
        director->setOpenGLView(glview);
        director->setProjection(ge::Director::Projection::_2D);
        ge::Scene* scene = ge::Scene::create();
        if (!scene) return false;
        scene->addChild(ge::LayerColor::create(ge::Color4B(176, 232, 255, 255)));
        director->runWithScene(scene);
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
    LoopDelegate delegate;
    int status = ge::host::applicationMain(argc, argv, delegate);
    ge::ScriptEngineManager::destroyInstance();
    ge::PoolManager::destroyInstance();
    return status;
}
